// fuzz: feeds the readers of outside data mutated copies of the project's own
// files (bit flips, cuts, inserted and repeated blocks, huge numbers), all in
// one process, and stops at the first crash, hang or runaway allocation with
// the input saved. Inputs kept in the corpus folder (one sub-folder per
// reader) run first, as they are. An out-of-memory in a reader ends that
// reader's run as a finding; /heapcap:KB lets a reader's C++ allocations for
// one input grow that far only, to see such a finding made. A reader whose
// time (/seconds:S) runs out before its inputs fails the run too.
//   fuzz [/only:reader] [/inputs:N] [/seed:N] [/seconds:S] [/limit:ms]
//        [/heapcap:KB] [/corpus:folder] [/out:folder]
// Seeds come from the fixtures and Skins folders beside the program.
#include <windows.h>
#include <malloc.h>
#include <psapi.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <zlib.h>

#include <new>
#include <string>
#include <vector>

#include "state.h"
#include "dialogs/dialoghelpers.h"
#include "package/decrypt.h"
#include "package/deflate64.h"
#include "package/pipeline.h"
#include "package/stream.h"
#include "package/zipread.h"
#include "plugins/plugindata.h"
#include "render/iconcache.h"
#include "render/image.h"
#include "render/skinxml.h"
#include "render/skinzip.h"
#include "setup/setuplogic.h"
#include "setup/startoptions.h"
#include "setup/taskxml.h"
#include "store/designfile.h"
#include "store/ini.h"
#include "store/items.h"
#include "store/language.h"
#include "store/lists.h"
#include "store/settings.h"

typedef std::vector<BYTE> Bytes;

// ---------------------------------------------------------------------------
// The input being run, for the crash and hang reports

struct Current {
  const char* Reader;
  const Bytes* Input;
  volatile LONG Serial;  // raised as each input starts
  wchar_t OutFolder[MAX_PATH];
};
static Current g_Now;

// note, when given, is also written beside the input as <name>.txt.
static void SaveInput(const char* kind, const char* note = nullptr) {
  if (!g_Now.Input || !g_Now.Reader) return;
  CreateDirectoryW(g_Now.OutFolder, nullptr);
  wchar_t path[MAX_PATH + 64];
  int n = swprintf(path, MAX_PATH + 64, L"%ls\\%hs-%hs-%ld.bin", g_Now.OutFolder, g_Now.Reader, kind, g_Now.Serial);
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f != INVALID_HANDLE_VALUE) {
    DWORD done;
    WriteFile(f, g_Now.Input->data(), (DWORD)g_Now.Input->size(), &done, nullptr);
    CloseHandle(f);
  }
  if (note && n > 4) {
    wcscpy(path + n - 4, L".txt");
    f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD done;
      WriteFile(f, note, (DWORD)strlen(note), &done, nullptr);
      CloseHandle(f);
    }
    wcscpy(path + n - 4, L".bin");
    printf("fuzz: %s", note);
  }
  printf("fuzz: %s in reader %s, input %ld saved as %ls\n", kind, g_Now.Reader, g_Now.Serial, path);
  fflush(stdout);
}

static LONG WINAPI OnCrash(EXCEPTION_POINTERS* e) {
  printf("fuzz: exception 0x%08lX at %p\n", e->ExceptionRecord->ExceptionCode, e->ExceptionRecord->ExceptionAddress);
  SaveInput("crash");
  TerminateProcess(GetCurrentProcess(), 2);
  return EXCEPTION_EXECUTE_HANDLER;
}

static void OnAbort(int) {
  SaveInput("abort");
  TerminateProcess(GetCurrentProcess(), 2);
}

static DWORD g_LimitMs = 5000;

// An input that runs longer than the limit is a hang.
static DWORD WINAPI Watchdog(void*) {
  LONG seen = -1;
  DWORD since = GetTickCount();
  for (;;) {
    Sleep(50);
    LONG now = g_Now.Serial;
    if (now != seen) {
      seen = now;
      since = GetTickCount();
    } else if (g_Now.Input && GetTickCount() - since > g_LimitMs) {
      SaveInput("hang");
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

// No input may leave the process with more than this committed.
static const SIZE_T kMemoryCap = (SIZE_T)1536 << 20;

static SIZE_T Committed() {
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) ? c.PeakPagefileUsage : 0;
}

static double ResidentMb() {
  PROCESS_MEMORY_COUNTERS c = {};
  c.cb = sizeof c;
  return GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c) ? c.WorkingSetSize / 1048576.0 : 0;
}

// Bytes of operator new not yet deleted, and the most one input may add to
// them (0: no cap). Blocks from before the count began make it low, never
// high, so the cap errs on the side of allowing.
static volatile LONG64 g_NewBytes;
static LONG64 g_NewCapBytes, g_NewCapFrom;
static volatile LONG g_NewCapOn;

void* operator new(size_t n) {
  if (g_NewCapOn && g_NewBytes + (LONG64)n - g_NewCapFrom > g_NewCapBytes) throw std::bad_alloc();
  void* p = malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  InterlockedExchangeAdd64(&g_NewBytes, (LONG64)_msize(p));
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
// Not inlined: the compiler would see free() meet a block of new.
__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (!p) return;
  InterlockedExchangeAdd64(&g_NewBytes, -(LONG64)_msize(p));
  free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

// ---------------------------------------------------------------------------
// Files

static bool ReadFileBytes(const wchar_t* path, Bytes* out) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(f, &size) && size.QuadPart < (64 << 20);
  if (ok) {
    out->resize((size_t)size.QuadPart);
    DWORD done = 0;
    ok = out->empty() || (ReadFile(f, out->data(), (DWORD)out->size(), &done, nullptr) && done == out->size());
  }
  CloseHandle(f);
  return ok;
}

static bool WriteFileBytes(const wchar_t* path, const Bytes& data) {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = data.empty() || (WriteFile(f, data.data(), (DWORD)data.size(), &done, nullptr) && done == data.size());
  CloseHandle(f);
  return ok;
}

// Every file below folder whose name ends in one of the endings (";"-separated).
static void Collect(const std::wstring& folder, const wchar_t* endings, std::vector<std::wstring>* out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Collect(path, endings, out);
      continue;
    }
    std::wstring list = endings;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(L';', start);
      if (end == std::wstring::npos) end = list.size();
      std::wstring ending = list.substr(start, end - start);
      if (!ending.empty() && name.size() >= ending.size() &&
          !_wcsicmp(name.c_str() + name.size() - ending.size(), ending.c_str())) {
        out->push_back(path);
        break;
      }
      start = end + 1;
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

static void EmptyFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// ---------------------------------------------------------------------------
// Mutations

struct Rng {
  UINT64 State;
  UINT64 Next() {
    State ^= State >> 12;
    State ^= State << 25;
    State ^= State >> 27;
    return State * 2685821657736338717ull;
  }
  size_t Below(size_t n) { return n ? (size_t)(Next() % n) : 0; }
};

static const UINT kInteresting[] = {0,          1,          0x7F,       0x80,       0xFF,      0x100,
                                    0x7FFF,     0x8000,     0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
                                    0xFFFFFFFE, 0xFFFFFFFF, 0x3FFFFFFF, 0x40000000};
static const wchar_t* const kHugeTexts[] = {L"4294967295", L"-2147483648", L"2147483647", L"99999999999999999999",
                                            L"-1", L"0x7FFFFFFF", L"%s%s%n", L"[", L"]", L"=", L"\r\n[General]\r\n"};

static void Mutate(Bytes* b, const std::vector<Bytes>& seeds, Rng& r) {
  int ops = 1 + (int)r.Below(4);
  for (int i = 0; i < ops; i++) {
    size_t n = b->size();
    switch (r.Below(9)) {
      case 0:  // a flipped bit
        if (n) (*b)[r.Below(n)] ^= (BYTE)(1u << r.Below(8));
        break;
      case 1:  // an interesting byte
        if (n) (*b)[r.Below(n)] = (BYTE)kInteresting[r.Below(ARRAYSIZE(kInteresting))];
        break;
      case 2: {  // a 16- or 32-bit field made huge (or zero)
        size_t w = r.Below(2) ? 4 : 2;
        if (n >= w) {
          UINT v = kInteresting[r.Below(ARRAYSIZE(kInteresting))];
          memcpy(b->data() + r.Below(n - w + 1), &v, w);
        }
        break;
      }
      case 3:  // cut off
        b->resize(r.Below(n + 1));
        break;
      case 4: {  // random bytes inserted
        size_t at = r.Below(n + 1), len = 1 + r.Below(64);
        Bytes add(len);
        for (BYTE& c : add) c = (BYTE)r.Next();
        b->insert(b->begin() + at, add.begin(), add.end());
        break;
      }
      case 5: {  // a block repeated, perhaps many times
        if (!n) break;
        size_t from = r.Below(n), len = 1 + r.Below(n - from < 256 ? n - from : 256);
        size_t times = r.Below(4) ? 1 : 1 + r.Below(200);
        Bytes block(b->begin() + from, b->begin() + from + len);
        size_t at = r.Below(n + 1);
        for (size_t t = 0; t < times && b->size() < (4u << 20); t++) b->insert(b->begin() + at, block.begin(), block.end());
        break;
      }
      case 6: {  // a block taken out
        if (!n) break;
        size_t from = r.Below(n), len = 1 + r.Below(n - from);
        b->erase(b->begin() + from, b->begin() + from + len);
        break;
      }
      case 7: {  // a number or delimiter spelt in UTF-16 at an even offset
        const wchar_t* t = kHugeTexts[r.Below(ARRAYSIZE(kHugeTexts))];
        size_t at = r.Below(n / 2 + 1) * 2;
        const BYTE* p = reinterpret_cast<const BYTE*>(t);
        b->insert(b->begin() + at, p, p + wcslen(t) * 2);
        break;
      }
      default: {  // the tail of another seed spliced on
        const Bytes& other = seeds[r.Below(seeds.size())];
        if (other.empty()) break;
        size_t cut = r.Below(n + 1), from = r.Below(other.size());
        b->resize(cut);
        b->insert(b->end(), other.begin() + from, other.end());
        break;
      }
    }
  }
  if (b->size() > (4u << 20)) b->resize(4u << 20);
}

// ---------------------------------------------------------------------------
// Readers

static std::wstring g_ProgramFolder, g_DataFolder;

static int SilentMessage(HWND, int, const wchar_t*, const wchar_t*, UINT) { return IDOK; }

// Vantrel.ini as the launcher reads it at start-up.
static int RunSettings(const Bytes& in) {
  std::wstring path = g_DataFolder + L"\\Vantrel.ini";
  if (!WriteFileBytes(path.c_str(), in)) return -1;
  int ok = ReadSettings();
  ClearItemStore();
  EmptyFolder(g_DataFolder);
  return ok;
}

// Design.ini and the skin design files, over a store of three pages.
static void PrepareDesign(std::vector<Bytes>*) {
  ClearItemStore();
  ItemStore& st = g_App.Store;
  st.Pages = static_cast<PageInfo*>(StoreAlloc(3 * sizeof(PageInfo)));
  st.PageButtons = static_cast<ButtonInfo***>(StoreAlloc(3 * sizeof(ButtonInfo**)));
  if (st.Pages && st.PageButtons) st.PageCount = 3;
}

static int RunDesign(const Bytes& in) {
  std::wstring path = g_DataFolder + L"\\Design.ini";
  if (!WriteFileBytes(path.c_str(), in)) return -1;
  int ok = ReadDesign(path.c_str(), 1);
  DeleteFileW(path.c_str());
  return ok;
}

// Stands in for the skin's images: a small one for every slot, so that the
// reader gets past the images to the rest of the file.
static int FakeSlotImage(SkinSlot* slot) {
  // Shared by name as the real loader does, which the reader relies on.
  if (BorrowSlotImage((int)(slot - g_App.Skin.Slots))) return 1;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 12;
  bi.bmiHeader.biHeight = -12;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  if (!b || !dc) {
    if (b) DeleteObject(b);
    if (dc) DeleteDC(dc);
    return 0;
  }
  SelectObject(dc, b);
  slot->Dc = dc;
  slot->Bitmap = b;
  slot->ImageWidth = slot->ImageHeight = 12;
  return 1;
}

static int RunSkinXml(const Bytes& in) {
  // As the skin reader hands it over: UTF-16 with two zero bytes behind,
  // an odd last byte belonging to no character.
  std::vector<wchar_t> text(in.size() / 2 + 1, 0);
  memcpy(text.data(), in.data(), in.size() / 2 * 2);
  int ok = LoadSkinXmlText(text.data(), 1);
  FreeSlotBitmaps();
  g_App.Skin = SkinSettings{};
  return ok;
}

// A zipped skin: skin.xml found, then the members a skin names unpacked.
static int RunSkinZip(const Bytes& in) {
  BYTE* data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, in.size() + 1));
  if (!data) return -1;
  if (!in.empty()) memcpy(data, in.data(), in.size());
  OpenSkinArchiveIn(&g_App.SkinZip, data, (DWORD)in.size());
  int found = 0;
  ZipLocalHeader h;
  if (FindZipEntry(L"skin.xml", &h, 1)) {
    found = 1;
    for (const wchar_t* name : {L"skin.xml", L"tab.png", L"button.png", L"background.png", L"close.png"}) {
      if (!FindZipEntry(name, &h, 0)) continue;
      BYTE* member = nullptr;
      if (ExtractZipEntry(&h, &member)) HeapFree(GetProcessHeap(), 0, member);
    }
  }
  CloseSkinArchive();
  return found;
}

typedef int (*DecodeFn)(const BYTE*, DWORD, HDC*, HBITMAP*, int*, int*);

static int RunDecoder(DecodeFn decode, const Bytes& in) {
  // Both image kinds: the alpha skin's premultiplied DIBs and device bitmaps.
  static int alternate;
  g_App.Skin.TransparencyMode = (alternate++ & 1) ? SKINMODE_ALPHA : SKINMODE_NONE;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  int w = 0, h = 0;
  int ok = decode(in.data(), (DWORD)in.size(), &dc, &bitmap, &w, &h);
  if (ok) {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  g_App.Skin.TransparencyMode = SKINMODE_NONE;
  return ok;
}
static int RunPng(const Bytes& in) { return RunDecoder(DecodePng, in); }
static int RunJpeg(const Bytes& in) { return RunDecoder(DecodeJpeg, in); }
static int RunBmp(const Bytes& in) { return RunDecoder(DecodeBmp, in); }

// Chunk CRCs made right again, so that mutated chunks reach the decoder
// instead of all failing at the checksum.
static void RepairPngCrcs(Bytes* in) {
  Bytes& b = *in;
  size_t at = 8;
  while (at + 12 <= b.size()) {
    UINT length = (UINT)b[at] << 24 | (UINT)b[at + 1] << 16 | (UINT)b[at + 2] << 8 | b[at + 3];
    if (length > b.size() - at - 12) break;
    uLong crc = crc32(0, b.data() + at + 4, length + 4);
    BYTE* c = b.data() + at + 8 + length;
    c[0] = (BYTE)(crc >> 24);
    c[1] = (BYTE)(crc >> 16);
    c[2] = (BYTE)(crc >> 8);
    c[3] = (BYTE)crc;
    at += 12 + length;
  }
}

// VnIcons.bin over the buttons of a settings fixture: the cache they write
// is the seed; each input is read back and its images made into icons.
static void PrepareIconCache(std::vector<Bytes>* seeds) {
  Bytes settings;
  std::wstring from = g_ProgramFolder + L"\\fixtures\\settings\\roundtrip\\Vantrel.ini";
  if (!ReadFileBytes(from.c_str(), &settings) || !WriteFileBytes((g_DataFolder + L"\\Vantrel.ini").c_str(), settings))
    return;
  ReadSettings();
  Bytes cache;
  if (SaveIconCache(1) && ReadFileBytes((g_DataFolder + L"\\VnIcons.bin").c_str(), &cache)) seeds->push_back(cache);
}

static int RunIconCache(const Bytes& in) {
  // The file read last stays mapped and cannot be written over.
  ReleaseIconImages(&g_App.Store.IconImages);
  if (!WriteFileBytes((g_DataFolder + L"\\VnIcons.bin").c_str(), in)) return -1;
  int ok = LoadIconCache();
  ItemStore& st = g_App.Store;
  for (int p = 0; ok && p < st.PageCount; p++)
    for (int i = 0; i < st.Pages[p].Count; i++) MakeCachedIcons(st.PageButtons[p][i], -1);
  return ok;
}

// The package's archive, entry by entry as the extraction worker goes:
// password check (the fixtures' password), method, judgement.
static int RunPackage(const Bytes& in) {
  std::wstring path = g_DataFolder + L"\\archive.zip", target = g_DataFolder + L"\\entry.out";
  if (!WriteFileBytes(path.c_str(), in)) return -1;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  g_Sfx.ExtractAbortCode = ABORT_NONE;
  g_Sfx.LastErrorString = 0;
  MakeCrcTable();
  AttachArchive(file);
  int entries = 0;
  static uint8_t buffer[kWorkBufferBytes];
  static ZipEntry entry;
  int64_t opened = OpenZipArchive(ArchiveSize());
  while (opened && FindNextLocalHeader(&entry)) {
    if (!entry.damaged && !(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        CheckZipPassword((entry.flags & ZIPFLAG_ENCRYPTED) ? "Tr0ub4dor&3" : nullptr, &entry)) {
      HANDLE out = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      if (out != INVALID_HANDLE_VALUE) {
        entries += ExtractEntry(&entry, out, buffer) == ENTRY_OK;
        CloseHandle(out);
      }
    }
    g_Sfx.DecryptOn = false;
    g_Sfx.AesDataLength = 0;
  }
  FreeFixedTables();
  DetachArchive();
  CloseHandle(file);
  DeleteFileW(target.c_str());
  DeleteFileW(path.c_str());
  return entries > 0;
}

// Languages\Language.ini as start-up reads it: the section of the library in
// use, then every section's LIDnn list for a first run. The program path
// points into the data folder so the real folder's file stays untouched.
static int RunLanguage(const Bytes& in) {
  std::wstring folder = g_DataFolder + L"\\Languages";
  CreateDirectoryW(folder.c_str(), nullptr);
  if (!WriteFileBytes((folder + L"\\Language.ini").c_str(), in)) return -1;
  wchar_t program[MAX_PATH];
  lstrcpynW(program, g_App.ProgramPath, MAX_PATH);
  swprintf(g_App.ProgramPath, MAX_PATH, L"%ls\\fuzz.exe", g_DataFolder.c_str());
  lstrcpynW(g_App.LangFile, L"English.dll", ARRAYSIZE(g_App.LangFile));
  LANGID chosen = SelectResourceLanguage();
  ChooseDefaultLanguage();
  FreeLanguageLibrary();
  lstrcpynW(g_App.ProgramPath, program, MAX_PATH);
  return chosen != MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL);
}

static bool SameStore(const PluginStore& a, const PluginStore& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.size() != j->second.size()) return false;
    for (auto k = i->second.begin(), l = j->second.begin(); k != i->second.end(); ++k, ++l)
      if (k->first != l->first || k->second.Kind != l->second.Kind || k->second.Number != l->second.Number ||
          k->second.Text != l->second.Text)
        return false;
  }
  return true;
}

static PluginStore ReadPluginFile(const wchar_t* path) {
  PluginStore store;
  wchar_t* text = nullptr;
  if (ReadSettingsFile(path, &text, 0) && text) ParsePluginData(text, &store);
  if (text) HeapFree(GetProcessHeap(), 0, text);
  return store;
}

// A store with what the file format must escape or quote, written as the
// launcher writes it.
static void PreparePluginData(std::vector<Bytes>* seeds) {
  PluginStore store;
  store[L"General"][L"Count"] = {PV_INT, -2147483647 - 1, L""};
  store[L"General"][L"Path"] = {PV_STRING, 0, L"\"C:\\Program Files\\[\\x]\""};
  store[L"Window"][L"Title"] = {PV_STRING, 0, L"a = b [c] \"d\""};
  store[L"Window"][L"Empty"] = {PV_STRING, 0, L""};
  std::wstring path = g_DataFolder + L"\\seed.ini";
  IniFile file;
  int ok = OpenIniFile(&file, path.c_str()) && WritePluginStore(&file, store);
  Bytes b;
  if (CloseIniFile(&file, ok) && ok && ReadFileBytes(path.c_str(), &b)) seeds->push_back(b);
  DeleteFileW(path.c_str());
}

// A plug-in's data file: read, written back and read again, which must give
// the same values (a value the writer cannot keep would be lost).
static int RunPluginData(const Bytes& in) {
  std::wstring path = g_DataFolder + L"\\plugin.ini", again = g_DataFolder + L"\\plugin-again.ini";
  if (!WriteFileBytes(path.c_str(), in)) return -1;
  PluginStore first = ReadPluginFile(path.c_str());
  IniFile file;
  int ok = OpenIniFile(&file, again.c_str());
  ok = ok && WritePluginStore(&file, first);
  ok = CloseIniFile(&file, ok) && ok;
  if (!ok) {
    printf("fuzz: the data file could not be written back\n");
    SaveInput("write");
    TerminateProcess(GetCurrentProcess(), 4);
  }
  if (!SameStore(first, ReadPluginFile(again.c_str()))) {
    printf("fuzz: values changed on the way through the file\n");
    SaveInput("roundtrip");
    TerminateProcess(GetCurrentProcess(), 4);
  }
  DeleteFileW(again.c_str());
  DeleteFileW(path.c_str());
  return !first.empty();
}

static void AddTextSeed(std::vector<Bytes>* seeds, const wchar_t* text, bool wide) {
  if (!text) return;
  Bytes b;
  if (wide) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text);
    b.assign(p, p + wcslen(text) * 2);
  } else {
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return;
    b.resize((size_t)n - 1);
    WideCharToMultiByte(CP_ACP, 0, text, -1, reinterpret_cast<char*>(b.data()), n, nullptr, nullptr);
  }
  seeds->push_back(b);
}

// The installer's answer from the task scheduler, as it reads the file the
// query wrote: ANSI text of any size the reader accepts.
static void PrepareTaskXml(std::vector<Bytes>* seeds) {
  for (const wchar_t* options : {L"", L"/hook /tray", L"/a \"b&c\" <d> 'e'"}) {
    wchar_t* xml = BuildLogonTaskXml(L"C:\\Program Files\\Vantrel\\", options);
    AddTextSeed(seeds, xml, false);
    if (xml) HeapFree(GetProcessHeap(), 0, xml);
  }
}

static int RunTaskXml(const Bytes& in) {
  std::vector<wchar_t> text(in.size() + 1, 0);
  int n = in.empty() ? 0
                     : MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(in.data()), (int)in.size(),
                                           text.data(), (int)in.size());
  text[n > 0 ? n : 0] = 0;
  wchar_t args[kStartOptionChars + 1];
  args[kStartOptionChars] = L'\x5A5A';
  int found = ReadTaskXmlArguments(text.data(), args);
  if (args[kStartOptionChars] != L'\x5A5A' || wcsnlen(args, kStartOptionChars) == (size_t)kStartOptionChars) {
    printf("fuzz: the task's arguments ran past their buffer\n");
    SaveInput("overrun");
    TerminateProcess(GetCurrentProcess(), 4);
  }
  return found;
}

// The machine's uninstall entry as the installer reads it: at most 260
// characters of UTF-16, reduced to a folder it would empty.
static void PrepareUninstall(std::vector<Bytes>* seeds) {
  for (const wchar_t* text : {L"\"C:\\Program Files\\Vantrel\\Setup.exe\" /r", L"C:\\Vantrel\\Setup.exe /r",
                              L"\"D:\\Tools\\Launcher\\Vantrel 4\\Setup.exe\"", L"\"C:\\Setup.exe\" /r"})
    AddTextSeed(seeds, text, true);
}

static int RunUninstall(const Bytes& in) {
  wchar_t command[261] = L"";
  memcpy(command, in.data(), in.size() < 520 ? in.size() : 520);
  command[260] = 0;
  wchar_t folder[MAX_PATH];
  if (!ParseUninstallString(command, folder)) return 0;
  return CheckInstallFolder(folder, L"") == FOLDER_OK;
}

struct Reader {
  const char* Name;
  const wchar_t* Folders;  // ";"-separated, below the program folder
  const wchar_t* Endings;
  void (*Prepare)(std::vector<Bytes>* seeds);  // may add seeds of its own making
  int (*Run)(const Bytes& in);
  void (*Repair)(Bytes* in);  // keeps what a mutation broke but the reader checks first
};

static const Reader kReaders[] = {
    {"settings", L"fixtures\\settings;fixtures\\design", L".ini", nullptr, RunSettings, nullptr},
    {"design", L"fixtures\\design", L".vsd;.ini", PrepareDesign, RunDesign, nullptr},
    {"iconcache", L"", L".bin", PrepareIconCache, RunIconCache, nullptr},
    {"skinxml", L"fixtures\\skins;fixtures\\skinsel;Skins", L"skin.xml", nullptr, RunSkinXml, nullptr},
    {"skinzip", L"fixtures\\skinzip;fixtures\\skins;Skins", L".zip", nullptr, RunSkinZip, nullptr},
    {"png", L"fixtures\\image;fixtures\\skins;Skins", L".png", nullptr, RunPng, RepairPngCrcs},
    {"jpeg", L"fixtures\\image", L".jpg", nullptr, RunJpeg, nullptr},
    {"bmp", L"fixtures\\image", L".bmp", nullptr, RunBmp, nullptr},
    {"package", L"fixtures\\package", L".zip", nullptr, RunPackage, nullptr},
    {"language", L"Languages", L".ini", nullptr, RunLanguage, nullptr},
    {"plugindata", L"fixtures\\settings", L".ini", PreparePluginData, RunPluginData, nullptr},
    {"taskxml", L"", L"", PrepareTaskXml, RunTaskXml, nullptr},
    {"uninstall", L"", L"", PrepareUninstall, RunUninstall, nullptr},
};

// ---------------------------------------------------------------------------

struct Options {
  const char* Only = nullptr;
  long Inputs = 10000;
  UINT64 Seed = 1;
  double Seconds = 600;
  std::wstring Corpus;
};

static double NowMs() {
  static LARGE_INTEGER f;
  if (!f.QuadPart) QueryPerformanceFrequency(&f);
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart * 1000.0 / f.QuadPart;
}

// Runs one input under the watch; false when it ran out of memory or left
// too much behind.
static bool RunOne(const Reader& r, const Bytes& in, int* result) {
  g_Now.Input = &in;
  InterlockedIncrement(&g_Now.Serial);
  g_NewCapFrom = g_NewBytes;
  g_NewCapOn = g_NewCapBytes > 0;
  try {
    *result = r.Run(in);
  } catch (const std::bad_alloc&) {
    g_NewCapOn = 0;
    char note[256];
    snprintf(note, sizeof note,
             "out of memory (std::bad_alloc) in reader %s on input %ld of %zu bytes; resident %.1f MB, "
             "committed %.1f MB, C++ heap %.1f MB\r\n",
             r.Name, g_Now.Serial, in.size(), ResidentMb(), Committed() / 1048576.0, g_NewBytes / 1048576.0);
    SaveInput("memory", note);
    g_Now.Input = nullptr;
    return false;
  }
  g_NewCapOn = 0;
  g_Now.Input = nullptr;
  if (Committed() > kMemoryCap) {
    g_Now.Input = &in;
    char note[160];
    snprintf(note, sizeof note, "reader %s left %.1f MB committed after input %ld, more than the %u MB allowed\r\n",
             r.Name, Committed() / 1048576.0, g_Now.Serial, (unsigned)(kMemoryCap >> 20));
    SaveInput("memory", note);
    return false;
  }
  return true;
}

static int Fuzz(const Reader& r, const Options& o) {
  g_Now.Reader = r.Name;
  std::vector<Bytes> seeds;
  std::vector<std::wstring> files;
  std::wstring folders = r.Folders;
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(L';', start);
    if (end == std::wstring::npos) end = folders.size();
    if (end > start) Collect(g_ProgramFolder + L"\\" + folders.substr(start, end - start), r.Endings, &files);
    start = end + 1;
  }
  for (const std::wstring& f : files) {
    Bytes b;
    if (ReadFileBytes(f.c_str(), &b) && b.size() <= (4u << 20)) seeds.push_back(b);
  }
  if (r.Prepare) r.Prepare(&seeds);
  if (seeds.empty()) {
    printf("fuzz: %s has no seed files\n", r.Name);
    return 1;
  }

  // Inputs kept from earlier faults, as they are.
  std::vector<std::wstring> kept;
  if (!o.Corpus.empty()) Collect(o.Corpus + L"\\" + std::wstring(r.Name, r.Name + strlen(r.Name)), L".bin", &kept);
  int result;
  for (const std::wstring& f : kept) {
    Bytes b;
    if (!ReadFileBytes(f.c_str(), &b)) continue;
    if (!RunOne(r, b, &result)) return 1;
  }

  Rng rng = {o.Seed * 0x9E3779B97F4A7C15ull + 1};
  for (const char* p = r.Name; *p; p++) rng.State = (rng.State ^ (BYTE)*p) * 1099511628211ull;
  if (!rng.State) rng.State = 1;
  long counts[2] = {0, 0};
  double start = NowMs(), slowest = 0;
  long done = 0;
  for (; done < o.Inputs; done++) {
    if (NowMs() - start > o.Seconds * 1000) break;
    Bytes in = seeds[rng.Below(seeds.size())];
    Mutate(&in, seeds, rng);
    if (r.Repair && rng.Below(4)) r.Repair(&in);
    double t = NowMs();
    if (!RunOne(r, in, &result)) return 1;
    t = NowMs() - t;
    if (t > slowest) slowest = t;
    counts[result > 0 ? 1 : 0]++;
    // A long run shows how far it got, and whether memory stays where it
    // was after the first thousand inputs.
    if (done + 1 == 1000 || (done + 1) % 10000 == 0) {
      double seconds = (NowMs() - start) / 1000;
      printf("fuzz: %-8s %6ld inputs so far, %.0f a second, resident %.1f MB\n", r.Name, done + 1,
             seconds > 0 ? (done + 1) / seconds : 0, ResidentMb());
      fflush(stdout);
    }
  }
  printf(
      "fuzz: %-8s %6ld inputs from %3zu seeds (+%zu kept): %ld read, %ld refused; slowest %.1f ms, %.1f s, "
      "resident %.1f MB\n",
      r.Name, done, seeds.size(), kept.size(), counts[1], counts[0], slowest, (NowMs() - start) / 1000, ResidentMb());
  // Fewer inputs than asked for is a run that checked less than it says.
  if (done < o.Inputs) {
    printf("fuzz: reader %s ran out of time (/seconds:%g) after %ld of the %ld inputs asked for\n", r.Name, o.Seconds,
           done, o.Inputs);
    fflush(stdout);
    return 1;
  }
  fflush(stdout);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  Options o;
  static char only[64];
  for (int i = 1; i < argc; i++) {
    const wchar_t* a = argv[i];
    if (!_wcsnicmp(a, L"/only:", 6)) {
      snprintf(only, sizeof only, "%ls", a + 6);
      o.Only = only;
    } else if (!_wcsnicmp(a, L"/inputs:", 8)) {
      o.Inputs = wcstol(a + 8, nullptr, 10);
    } else if (!_wcsnicmp(a, L"/seed:", 6)) {
      o.Seed = wcstoull(a + 6, nullptr, 10);
    } else if (!_wcsnicmp(a, L"/seconds:", 9)) {
      o.Seconds = wcstod(a + 9, nullptr);
    } else if (!_wcsnicmp(a, L"/limit:", 7)) {
      g_LimitMs = wcstoul(a + 7, nullptr, 10);
    } else if (!_wcsnicmp(a, L"/heapcap:", 9)) {
      g_NewCapBytes = (LONG64)wcstoul(a + 9, nullptr, 10) << 10;
    } else if (!_wcsnicmp(a, L"/corpus:", 8)) {
      o.Corpus = a + 8;
    } else if (!_wcsnicmp(a, L"/out:", 5)) {
      lstrcpynW(g_Now.OutFolder, a + 5, MAX_PATH);
    } else {
      printf(
          "usage: fuzz [/only:reader] [/inputs:N] [/seed:N] [/seconds:S] [/limit:ms] [/heapcap:KB] [/corpus:folder] "
          "[/out:folder]\n");
      return 1;
    }
  }
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  *wcsrchr(self, L'\\') = 0;
  g_ProgramFolder = self;
  if (!g_Now.OutFolder[0]) swprintf(g_Now.OutFolder, MAX_PATH, L"%ls\\fuzz-found", self);

  wchar_t temp[MAX_PATH], data[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  swprintf(data, MAX_PATH, L"%lsvnfuzz-%lu", temp, GetCurrentProcessId());
  CreateDirectoryW(data, nullptr);
  g_DataFolder = data;
  lstrcpynW(g_App.DataFolderPath, data, ARRAYSIZE(g_App.DataFolderPath));
  g_App.Instance = GetModuleHandleW(nullptr);
  g_DialogSeams.MessageBoxFn = SilentMessage;
  g_SkinXmlSeams.LoadSlotImage = FakeSlotImage;

  SetUnhandledExceptionFilter(OnCrash);
  signal(SIGABRT, OnAbort);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));

  int rc = 0, ran = 0;
  for (const Reader& r : kReaders) {
    if (o.Only && _stricmp(o.Only, r.Name)) continue;
    ran++;
    // What runs out outside a reader (a mutated copy, the seeds) cannot be
    // pinned on an input; the next reader still runs.
    try {
      rc |= Fuzz(r, o);
    } catch (const std::bad_alloc&) {
      g_NewCapOn = 0;
      printf("fuzz: out of memory in the fuzz tool around reader %s; resident %.1f MB\n", r.Name, ResidentMb());
      fflush(stdout);
      rc = 1;
    }
  }
  ClearItemStore();
  EmptyFolder(g_DataFolder);
  RemoveDirectoryW(data);
  if (!ran) {
    printf("fuzz: no reader named %s\n", o.Only ? o.Only : "");
    return 1;
  }
  return rc;
}
