#include "render/iconcache.h"

#include <string.h>

#include "core/iteminfo.h"
#include "state.h"
#include "dialogs/dialoghelpers.h"
#include "render/icons.h"
#include "resources/resource.h"
#include "store/items.h"

IconCacheSeams g_IconCacheSeams = {::WriteFile};

static const char kMagic[7] = {'V', 'N', 'I', 'C', 'O', 'N', 0};
const DWORD kHeaderBytes = 12;
const DWORD kWriteChunk = 1u << 20;

static DWORD g_LastGeneration;

static int HasOverlay(const ButtonInfo* b) { return b->OverlayIcon && b->OverlayIcon[0]; }
static int ImagesOf(const ButtonInfo* b) { return HasOverlay(b) ? 4 : 2; }

// Icon slots by number: 0, 1 the icons of the view modes, 2, 3 their overlays.
static HICON* SlotOf(ButtonInfo* b, int slot) { return slot < 2 ? &b->Icon[slot] : &b->Overlay[slot - 2].Icon; }

// The slot of the button's n-th image in the file.
static int FileSlot(const ButtonInfo* b, int n) {
  static const int kWithOverlay[4] = {0, 2, 1, 3};
  return HasOverlay(b) ? kWithOverlay[n & 3] : n;
}

// A slot whose block has not been checked yet holds its container and its
// image's number in that block; a checked slot holds the image's offset.
const DWORD kPending = 0x80000000u;
const int kImageBits = 12;  // a list's 1000 buttons have at most 4000 images
const DWORD kBadImage = 0xFFFFFFFFu;

static int ReadInt(const BYTE* at) {
  int v;
  memcpy(&v, at, 4);
  return v;
}

// The offsets of container c's images (0 for an empty one, kBadImage for one
// that failed its check), checked on first use; null without memory.
static const DWORD* CheckedBlock(int c) {
  CachedIconImages& im = g_App.Store.IconImages;
  if (!im.ImageAt || c < 0 || c >= im.Blocks) return nullptr;
  if (im.ImageAt[c]) return im.ImageAt[c];
  DWORD pos = im.BlockAt[c];
  // Size and count were checked when the file was opened.
  DWORD end = pos + (DWORD)ReadInt(im.Data + pos), images = (DWORD)ReadInt(im.Data + pos + 4), at = pos + 8;
  DWORD* offsets = (DWORD*)HeapAlloc(GetProcessHeap(), 0, (images ? images : 1) * sizeof(DWORD));
  if (!offsets) return nullptr;
  int whole = 1;
  for (DWORD k = 0; k < images; k++) {
    DWORD length = whole && end - at >= 4 ? (DWORD)ReadInt(im.Data + at) : kBadImage;
    if (length != kBadImage) at += 4;
    if (length > end - at) {
      whole = 0;
      offsets[k] = kBadImage;
      continue;
    }
    offsets[k] = !length ? 0 : CheckIconImage(im.Data + at, length, 1) ? at : kBadImage;
    im.Damaged |= offsets[k] == kBadImage;
    at += length;
  }
  // Lengths that do not add up: where any image starts is unknown.
  if (!whole || at != end) {
    for (DWORD k = 0; k < images; k++) offsets[k] = kBadImage;
    im.Damaged = 1;
  }
  im.ImageAt[c] = offsets;
  return offsets;
}

// The cache image a slot waits for, null when it has none or the images
// it was read from are gone or damaged; *empty when the file holds no
// picture for it.
static const BYTE* CachedImageOf(const ButtonInfo* b, int slot, DWORD* length, int* empty = nullptr) {
  const CachedIconImages& im = g_App.Store.IconImages;
  DWORD at = b->CachedIcon[slot];
  if (empty) *empty = 0;
  if (!at || !im.Data || b->CachedIconSet != im.Generation) return nullptr;
  if (at & kPending) {
    const DWORD* offsets = CheckedBlock((int)((at & ~kPending) >> kImageBits));
    if (!offsets) return nullptr;
    at = offsets[at & ((1u << kImageBits) - 1)];
    if (!at && empty) *empty = 1;
  }
  if (at < kHeaderBytes + 8 + 4 || at > im.Size) return nullptr;
  DWORD n;
  memcpy(&n, im.Data + at - 4, 4);
  if (!n || n > im.Size - at) return nullptr;
  *length = n;
  return im.Data + at;
}

void MakeCachedIcons(ButtonInfo* b, int mode) {
  if (!b) return;
  int failed = 0;
  for (int slot = 0; slot < 4; slot++) {
    if (!b->CachedIcon[slot] || (mode >= 0 && (slot & 1) != mode)) continue;
    HICON* icon = SlotOf(b, slot);
    if (!*icon) {
      DWORD length = 0;
      int empty = 0;
      const BYTE* image = CachedImageOf(b, slot, &length, &empty);
      *icon = image ? IconFromImage(image, length) : nullptr;
      failed |= !*icon && !empty;
    }
    b->CachedIcon[slot] = 0;
  }
  // An image the system would not take: the icons come from their source.
  if (failed) GetItemIcon(b);
}

int PendingIconImages(const ButtonInfo* b, int mode, PendingImages* out) {
  *out = PendingImages{};
  if (!b || mode < 0 || mode > 1 || !g_App.Api.AlphaBlend) return 0;
  for (int slot = mode; slot < 4; slot += 2) {
    if (!b->CachedIcon[slot] || *SlotOf(const_cast<ButtonInfo*>(b), slot)) continue;
    DWORD length = 0;
    const BYTE* image = CachedImageOf(b, slot, &length);
    int w, h;
    if (!image || !IconImageSize(image, length, &w, &h)) return 0;
    (slot < 2 ? out->Icon : out->Overlay) = image;
    (slot < 2 ? out->IconLength : out->OverlayLength) = length;
  }
  return 1;
}

static int ContainerCount() { return g_App.Store.PageCount + g_App.Store.SubMenuCount; }
static int ContainerList(int n) {
  return n < g_App.Store.PageCount ? n : (LIST_SUBMENU | (n - g_App.Store.PageCount));
}

static int CachePath(wchar_t* out, size_t chars, const wchar_t* suffix) {
  const wchar_t* folder = g_App.DataFolderPath;
  if (!folder[0] || wcslen(folder) + 1 + wcslen(kIconCacheName) + wcslen(suffix) >= chars) return 0;
  wcscpy(out, folder);
  wcscat(out, L"\\");
  wcscat(out, kIconCacheName);
  wcscat(out, suffix);
  return 1;
}

// ---------------------------------------------------------------------------
// Writing

struct ByteBuffer {
  HANDLE Heap;
  BYTE* Data;
  SIZE_T Len;
  SIZE_T Cap;
};

static int Reserve(ByteBuffer* b, SIZE_T more) {
  if (b->Len + more <= b->Cap) return 1;
  SIZE_T cap = b->Cap ? b->Cap : 1 << 16;
  while (cap < b->Len + more) {
    if (cap > ((SIZE_T)-1) / 2) return 0;
    cap *= 2;
  }
  void* p = b->Data ? HeapReAlloc(b->Heap, 0, b->Data, cap) : HeapAlloc(b->Heap, 0, cap);
  if (!p) return 0;
  b->Data = (BYTE*)p;
  b->Cap = cap;
  return 1;
}

static int Append(ByteBuffer* b, const void* data, SIZE_T n) {
  if (!Reserve(b, n)) return 0;
  memcpy(b->Data + b->Len, data, n);
  b->Len += n;
  return 1;
}

static void PutInt(BYTE* at, int value) { memcpy(at, &value, 4); }

// Every block into the buffer; 0 when memory ran out.
static int CollectImages(ByteBuffer* out, int rebuild) {
  int containers = ContainerCount();
  BYTE header[kHeaderBytes] = {};
  memcpy(header, kMagic, sizeof kMagic);
  PutInt(header + 8, containers);
  if (!Append(out, header, sizeof header)) return 0;
  for (int c = 0; c < containers; c++) {
    int count = 0;
    ButtonInfo** table = ListTable(ContainerList(c), &count);
    SIZE_T blockAt = out->Len;
    BYTE blockHeader[8] = {};
    if (!Append(out, blockHeader, 8)) return 0;
    int images = 0;
    for (int i = 0; table && i < count; i++) {
      ButtonInfo* b = table[i];
      if (rebuild && !(b->Type & ITEM_KEEP_ICONS)) {
        for (int k = 0; k < 2; k++) {
          if (b->Icon[k]) DestroyIcon(b->Icon[k]);
          if (b->Overlay[k].Icon) DestroyIcon(b->Overlay[k].Icon);
          b->Icon[k] = b->Overlay[k].Icon = nullptr;
        }
        DropCachedIcons(b);
      }
      for (int slot = 0; slot < 4; slot++) {
        DWORD length;
        // Images of a cache no longer held: the icons are made now or anew.
        if (b->CachedIcon[slot] && !CachedImageOf(b, slot, &length)) {
          MakeCachedIcons(b, -1);
          break;
        }
      }
      if (!b->Icon[0] && !b->CachedIcon[0]) GetItemIcon(b);
      for (int n = 0; n < ImagesOf(b); n++) {
        int slot = FileSlot(b, n);
        HICON icon = *SlotOf(b, slot);
        DWORD length = 0;
        // An icon not made yet goes back as the image it was read from.
        const BYTE* cached = icon ? nullptr : CachedImageOf(b, slot, &length);
        if (cached) {
          if (!Append(out, &length, 4) || !Append(out, cached, length)) return 0;
          images++;
          continue;
        }
        BYTE* image = nullptr;
        int made = SerializeIcon(icon, out->Heap, &image, &length);
        if (made < 0) return 0;
        // No icon: an empty image, read back as none.
        int ok = Append(out, &length, 4) && (!length || Append(out, image, length));
        if (image) HeapFree(out->Heap, 0, image);
        if (!ok) return 0;
        images++;
      }
    }
    SIZE_T size = out->Len - blockAt;
    if (size > 0x7FFFFFFF) return 0;
    PutInt(out->Data + blockAt, (int)size);
    PutInt(out->Data + blockAt + 4, images);
  }
  return 1;
}

// The bytes into a new file beside the cache, which then replaces it; a file
// that could not be written whole is removed.
static int WriteCacheFile(const BYTE* data, SIZE_T size) {
  wchar_t path[MAX_PATH + 16], tmp[MAX_PATH + 16];
  if (!CachePath(path, ARRAYSIZE(path), L"") || !CachePath(tmp, ARRAYSIZE(tmp), L".tmp")) return 0;
  HANDLE f = CreateFileW(tmp, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  int ok = 1;
  for (SIZE_T at = 0; ok && at < size;) {
    DWORD n = size - at > kWriteChunk ? kWriteChunk : (DWORD)(size - at), wrote = 0;
    ok = g_IconCacheSeams.WriteFile(f, data + at, n, &wrote, nullptr) && wrote == n;
    at += n;
  }
  ok = ok && FlushFileBuffers(f);
  ok = CloseHandle(f) && ok;
  ok = ok && MoveFileExW(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(tmp);
  return ok;
}

int SaveIconCache(int rebuild) {
  ByteBuffer buffer = {};
  buffer.Heap = HeapCreate(HEAP_NO_SERIALIZE, 0, 0);
  int ok = 0;
  // About the size of the file read last: no copying while the buffer grows.
  if (buffer.Heap && g_App.Store.IconImages.Data) Reserve(&buffer, g_App.Store.IconImages.Size);
  if (buffer.Heap && CollectImages(&buffer, rebuild)) {
    // The file to be replaced must not stay mapped: the images still
    // waiting move to the heap first.
    ok = KeepIconImagesInMemory(&g_App.Store.IconImages) && WriteCacheFile(buffer.Data, buffer.Len);
  } else {
    ShowMessage(IDS_ERR_MEMORY, MB_ICONSTOP);
  }
  if (buffer.Heap) HeapDestroy(buffer.Heap);
  return ok;
}

// ---------------------------------------------------------------------------
// Reading

// Checks the file's header and that each container's block lies where the
// file says and holds as many images as its buttons need; notes where each
// block starts. The images themselves are checked on first use.
static int LocateBlocks(CachedIconImages* im) {
  const BYTE* data = im->Data;
  DWORD size = im->Size;
  if (size < kHeaderBytes || memcmp(data, kMagic, sizeof kMagic)) return 0;
  int containers = ContainerCount();
  if (ReadInt(data + 8) != containers) return 0;
  HANDLE heap = GetProcessHeap();
  im->BlockAt = (DWORD*)HeapAlloc(heap, 0, (containers ? containers : 1) * sizeof(DWORD));
  im->ImageAt = (DWORD**)HeapAlloc(heap, HEAP_ZERO_MEMORY, (containers ? containers : 1) * sizeof(DWORD*));
  if (!im->BlockAt || !im->ImageAt) return 0;
  im->Blocks = containers;
  DWORD pos = kHeaderBytes;
  for (int c = 0; c < containers; c++) {
    if (size - pos < 8) return 0;
    int count = 0;
    ButtonInfo** table = ListTable(ContainerList(c), &count);
    int expected = 0;
    for (int i = 0; table && i < count; i++) expected += ImagesOf(table[i]);
    int blockSize = ReadInt(data + pos), images = ReadInt(data + pos + 4);
    if (blockSize < 8 || (DWORD)blockSize > size - pos || images != expected || images >= (1 << kImageBits) ||
        (DWORD)(blockSize - 8) / 4 < (DWORD)images)
      return 0;
    im->BlockAt[c] = pos;
    pos += (DWORD)blockSize;
  }
  return pos == size;
}

// A read-only view of the whole file, so that a start reads from disk only
// the blocks it shows. Until the images are released nobody may write the
// file; it may still be moved with the data folder.
static int MapCacheFile(const wchar_t* path, CachedIconImages* im) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size = {};
  HANDLE mapping = nullptr;
  if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart <= 0x7FFFFFF0)
    mapping = CreateFileMappingW(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  CloseHandle(f);
  if (!mapping) return 0;
  im->Mapping = mapping;
  im->Data = (BYTE*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  im->Size = (DWORD)size.QuadPart;
  return im->Data != nullptr;
}

int LoadIconCache() {
  wchar_t path[MAX_PATH + 16];
  if (!CachePath(path, ARRAYSIZE(path), L"")) return 0;
  CachedIconImages next = {};
  // The file's structure is checked before any button is touched.
  if (!MapCacheFile(path, &next) || !LocateBlocks(&next)) {
    ReleaseIconImages(&next);
    return 0;
  }
  if (!++g_LastGeneration) ++g_LastGeneration;
  next.Generation = g_LastGeneration;
  for (int c = 0; c < next.Blocks; c++) {
    int count = 0, image = 0;
    ButtonInfo** table = ListTable(ContainerList(c), &count);
    for (int i = 0; table && i < count; i++) {
      ButtonInfo* b = table[i];
      DropCachedIcons(b);
      b->CachedIconSet = next.Generation;
      for (int k = 0; k < ImagesOf(b); k++, image++) {
        int slot = FileSlot(b, k);
        HICON* icon = SlotOf(b, slot);
        if (*icon) DestroyIcon(*icon);
        *icon = nullptr;
        b->CachedIcon[slot] = kPending | ((DWORD)c << kImageBits) | (DWORD)image;
      }
    }
  }
  ReleaseIconImages(&g_App.Store.IconImages);
  g_App.Store.IconImages = next;
  return 1;
}

int IconCacheWantsWriting() { return g_App.Store.IconImages.Damaged; }
