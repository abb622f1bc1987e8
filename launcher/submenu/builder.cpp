// The builder thread of a level: collects the entries (child-menu buttons,
// history, one or two shell folders), filters, sorts and measures them
// into an array of its own. The window thread adopts that array at
// WMA_WORKERDONE; the builder never touches the level's window or shown
// items.
#include <shlwapi.h>
#include <stddef.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/iteminfo.h"
#include "core/launch.h"
#include "core/shellhelp.h"
#include "core/shortcut.h"
#include "core/hookbind.h"
#include "render/draw.h"
#include "resources/resource.h"
#include "render/layout.h"
#include "state.h"
#include "store/history.h"
#include "submenu/layout.h"
#include "submenu/sort.h"
#include "submenu/submenu.h"
#include "submenu/tree.h"


// File data of a folder's entries by lower-case file name, read in one
// pass instead of one lookup per entry.
struct FileDataEntry {
  ULONGLONG Size;
  FILETIME Write, Creation, Access;
};
typedef std::unordered_map<std::wstring, FileDataEntry> FileDataMap;

struct BuildState {
  OpenMenu* Menu;
  SmHeap* Heap;
  LONG Number;  // this build's number
  std::vector<SmItem*> Items;
  int Entries;
  int Width, Height;
  int Folders;
  int OnDisk;  // CountFolderEntries when the build began
  HDC MeasureDc;
  TextMeasurer Measure;
  FileDataMap FileData;
  // System image-list index by extension for files whose icon does not
  // depend on the file itself.
  std::unordered_map<std::wstring, int> IconByExtension;
  // Whether the shell hides an extension in display names (EntryName).
  int NamesByRule;
  std::unordered_map<std::wstring, int> HidesExtension;
  // Names present, with their folder-ness, while a second folder merges in.
  std::unordered_set<std::string> Present;
  // Copies of the entries as handed over, for the icon pass: the window
  // may sort the entries again (and read their file data) meanwhile.
  std::vector<SmItem> Probes;
  // Where each of them stands now (the level's Places once adopted).
  volatile LONG* Places;
};

// A build stops at the stop bit, and when a newer one replaced it.
static int Stopped(const BuildState& b) {
  return (b.Menu->State & SMS_STOP) || b.Menu->BuildNumber != b.Number;
}

static std::wstring Lower(const wchar_t* s) {
  std::wstring t = s ? s : L"";
  if (!t.empty()) CharLowerBuffW(&t[0], (DWORD)t.size());
  return t;
}

// One pass over the folder on disk; b (or null) stops it.
static void ReadFileDataMap(LPCITEMIDLIST folder, FileDataMap& out, const BuildState* b) {
  out.clear();
  wchar_t path[MAX_PATH + 4];
  if (!folder || !SHGetPathFromIDListW(folder, path) || !path[0] || lstrlenW(path) > MAX_PATH - 4) return;
  PathAddBackslashW(path);
  lstrcatW(path, L"*.*");
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(path, &fd);
  if (f == INVALID_HANDLE_VALUE) return;
  do {
    FileDataEntry e = {((ULONGLONG)fd.nFileSizeHigh << 32) | fd.nFileSizeLow, fd.ftLastWriteTime,
                       fd.ftCreationTime, fd.ftLastAccessTime};
    out[Lower(fd.cFileName)] = e;
  } while (!(b && Stopped(*b)) && FindNextFileW(f, &fd));
  FindClose(f);
}

static void ReadFolderFileData(BuildState& b, LPCITEMIDLIST folder) { ReadFileDataMap(folder, b.FileData, &b); }


static int IconSizeOf(const OpenMenu* m) {
  return ScaleForDpi(m->IconSize ? m->IconSize : 16, m->Dpi);
}

// Width and height of an entry with the level's font and design margins.
static void MeasureItem(BuildState& b, SmItem* it) {
  const OpenMenu* m = b.Menu;
  SIZE text = {0, 0};
  if (b.Measure.Dc && it->Name) text = MeasureWith(&b.Measure, it->Name);
  const SkinSettings& k = g_App.Skin;
  int dpi = m->Dpi;
  int ml = ScaleForDpi(k.ItemMargin.left, dpi), mr = ScaleForDpi(k.ItemMargin.right, dpi);
  int mt = ScaleForDpi(k.ItemMargin.top, dpi), mb = ScaleForDpi(k.ItemMargin.bottom, dpi);
  int icon = IconSizeOf(m);
  int h = icon + mt + mb;
  if (text.cy + mt + mb > h) h = text.cy + mt + mb;
  int w = ml + mr + ScaleForDpi(k.ItemInterval, dpi) + ScaleForDpi(10, dpi) + icon + text.cx;
  if (it->Cascades) w += ScaleForDpi(15, dpi);
  it->Rect = RECT{0, 0, w, h};
  if (w > b.Width) b.Width = w;
  if (h > b.Height) b.Height = h;
}

static SmItem* NewItem(BuildState& b) {
  SmItem* it = (SmItem*)SmAlloc(b.Heap, sizeof(SmItem));
  if (!it) return nullptr;
  it->Size = ~0ULL;
  it->ImageIndex = -1;
  it->Sequence = (int)b.Items.size();
  return it;
}

static int AddNoneItem(BuildState& b) {
  SmItem* it = NewItem(b);
  if (!it) return 0;
  wchar_t text[64];
  LoadSubMenuString(IDS_SM_NONE, text, 64);
  it->Name = SmCopyText(b.Heap, text);
  it->Attributes = SMA_PLACEHOLDER;
  MeasureItem(b, it);
  b.Items.push_back(it);
  return 1;
}

SmBuilderSeams g_SmBuilderSeams = {};

// Entries of buttons are taken under the store lock. The builder only
// tries it: the window's thread may hold it and wait for this build to stop.
static int TakeStoreLock(BuildState& b) {
  while (!TryLockStore()) {
    if (Stopped(b)) return 0;
    Sleep(1);
  }
  return 1;
}

// One entry of a button, under the store lock: a name of its own; the icon
// stays the button's (the store lets levels go of their buttons before it
// frees one). A shell item's ID list comes along as a copy for the cascade
// test, which may take long.
static SmItem* TakeButtonItem(BuildState& b, ButtonInfo* btn, LPITEMIDLIST* shellItem) {
  SmItem* it = NewItem(b);
  if (!it) return nullptr;
  int large = (b.Menu->Bits & SMO_LARGE_ICONS) != 0;
  it->Button = btn;
  it->Name = SmCopyText(b.Heap, btn->Name);
  // The icon is the button's, drawn from it as it is then: the store may
  // replace it (a new icon cache, the item's properties) while shown.
  if (large) it->Attributes |= SMA_LARGE_ICON;
  UINT t = btn->Type & 0xFFFF;
  it->Cascades = t == 3 || t == 16 || t == 0x4066 || t == 0x4069 || t == 0x406A || (btn->Type & 0x2000);
  *shellItem = t == 6 && btn->ShellItem ? ClonePidl(btn->ShellItem) : nullptr;
  if ((btn->Name && !it->Name) || (t == 6 && btn->ShellItem && !*shellItem)) {
    FreePidl(*shellItem);
    FreeSmItem(b.Heap, it);
    return nullptr;
  }
  return it;
}

// The entries taken, off the lock: cascade tests and measuring.
static void FinishButtonItems(BuildState& b, size_t from, std::vector<LPITEMIDLIST>& shellItems) {
  if (g_SmBuilderSeams.EntriesTaken) g_SmBuilderSeams.EntriesTaken(b.Menu);
  for (size_t i = from; i < b.Items.size(); ++i) {
    SmItem* it = b.Items[i];
    LPITEMIDLIST pidl = shellItems[i - from];
    if (pidl && !Stopped(b)) it->Cascades = ShellOpenItem(pidl, 0, nullptr, nullptr, nullptr) != 0;
    FreePidl(pidl);
    if (!Stopped(b)) MeasureItem(b, it);
  }
  shellItems.clear();
}

static void FillChildMenu(BuildState& b) {
  const ItemStore& s = g_App.Store;
  int n = b.Menu->Kind - 1;
  std::vector<LPITEMIDLIST> shellItems;
  if (!TakeStoreLock(b)) return;
  if (n >= 0 && n < s.SubMenuCount && s.SubMenuButtons) {
    int count = s.SubMenus[n].Count;
    b.Entries = count;
    for (int i = 0; i < count && !Stopped(b); ++i) {
      ButtonInfo* btn = s.SubMenuButtons[n] ? s.SubMenuButtons[n][i] : nullptr;
      LPITEMIDLIST pidl = nullptr;
      SmItem* it = btn ? TakeButtonItem(b, btn, &pidl) : nullptr;
      if (!it) break;
      b.Items.push_back(it);
      shellItems.push_back(pidl);
    }
  }
  UnlockStore();
  FinishButtonItems(b, 0, shellItems);
}

static void FillHistory(BuildState& b) {
  const References& r = g_App.Store.Refs;
  std::vector<LPITEMIDLIST> shellItems;
  if (!TakeStoreLock(b)) return;
  // The array is looked at only once the busy flag is ours: the history
  // may be resized or let go while we wait for it.
  if (BeginModelBusy()) {
    int cap = r.MaxMemories < kMaxHistory ? r.MaxMemories : kMaxHistory;
    if (!r.History || cap < 0) cap = 0;
    int limit = (b.Menu->Bits & SMO_FULL) ? b.Menu->CountLimit : 0;
    for (int i = 0; i < cap && r.History[i].Ref && !Stopped(b); ++i) {
      if (limit && (int)b.Items.size() >= limit) break;
      int ref = r.History[i].Ref;
      ButtonInfo* btn = GetItem(ItemRefList(ref), ItemRefIndex(ref));
      if (!btn || !MatchOptionText(b.Menu->OptionText, btn->Name, b.Menu->Bits, 0)) continue;
      LPITEMIDLIST pidl = nullptr;
      SmItem* it = TakeButtonItem(b, btn, &pidl);
      if (!it) break;
      b.Items.push_back(it);
      shellItems.push_back(pidl);
      b.Entries++;
    }
    EndModelBusy();
  }
  UnlockStore();
  FinishButtonItems(b, 0, shellItems);
}

static int ReadItemFileData(const OpenMenu* m, SmHeap* heap, SmItem* it) {
  LPITEMIDLIST full = CombinePidl((it->Attributes & SMA_SECOND) ? m->SecondFolder : m->Folder, it->Pidl);
  wchar_t path[MAX_PATH];
  int ok = full && SHGetPathFromIDListW(full, path);
  FreePidl(full);
  if (!ok) return 0;
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(path, &fd);
  if (f == INVALID_HANDLE_VALUE) return 0;
  FindClose(f);
  it->Size = ((ULONGLONG)fd.nFileSizeHigh << 32) | fd.nFileSizeLow;
  it->WriteTime = fd.ftLastWriteTime;
  it->CreationTime = fd.ftCreationTime;
  it->AccessTime = fd.ftLastAccessTime;
  const wchar_t* ext = PathFindExtensionW(fd.cFileName);
  if (!IsFolderItem(it) && ext && ext[0] == L'.' && ext[1]) it->Extension = SmCopyText(heap, ext + 1);
  it->Attributes |= SMA_DATA_READ;
  return 1;
}

// The entry's data from the folder's one-pass read, by the name it has on
// disk (leaf, "" when unknown): never by the display name, which may hide
// an extension and so name another file.
static int TakeFileData(const FileDataMap& data, SmHeap* heap, SmItem* it, const wchar_t* leaf) {
  if (data.empty() || !leaf[0]) return 0;
  auto found = data.find(Lower(leaf));
  if (found == data.end()) return 0;
  const FileDataEntry& e = found->second;
  it->Size = e.Size;
  it->WriteTime = e.Write;
  it->CreationTime = e.Creation;
  it->AccessTime = e.Access;
  const wchar_t* ext = PathFindExtensionW(leaf);
  if (!IsFolderItem(it) && ext && ext[0] == L'.' && ext[1]) it->Extension = SmCopyText(heap, ext + 1);
  it->Attributes |= SMA_DATA_READ;
  return 1;
}

// Extensions whose files carry icons of their own.
static int HasOwnIcon(const wchar_t* ext) {
  static const wchar_t* const own[] = {L"exe", L"lnk", L"ico", L"url", L"website", L"cur", L"ani",
                                       L"dll", L"cpl", L"scr", L"msc", L"pif"};
  for (const wchar_t* e : own)
    if (!lstrcmpiW(ext, e)) return 1;
  return 0;
}

// The default icon of Internet shortcuts (large, small), made once per tree.
static HICON volatile g_UrlIcons[2];

void FreeSmUrlIcons() {
  for (HICON volatile& h : g_UrlIcons)
    if (HICON old = (HICON)InterlockedExchangePointer((PVOID volatile*)&h, nullptr)) DestroyIcon(old);
}

static HICON ExtractOneIcon(const wchar_t* file, int index, int large) {
  wchar_t path[MAX_PATH];
  DWORD n = ExpandEnvironmentStringsW(file, path, MAX_PATH);
  if (!n || n > MAX_PATH) return nullptr;
  HICON h = nullptr;
  ExtractIconExW(path, index, large ? &h : nullptr, large ? nullptr : &h, 1);
  return h;
}

// An icon of the entry's own when the system image list gives only the
// generic one: a shortcut's icon location, an Internet shortcut's icon file
// (else their common default icon), else the shell's icon of the file.
static void LoadOwnIcon(const OpenMenu* m, SmItem* it, const wchar_t* path, const wchar_t* ext) {
  int large = (m->Bits & SMO_LARGE_ICONS) != 0;
  int url = !lstrcmpiW(ext, L"url") || !lstrcmpiW(ext, L"website");
  if (!url && lstrcmpiW(ext, L"lnk")) return;
  HICON icon = nullptr;
  if (url) {
    if (wchar_t* file = ReadUrlFileKey(path, L"IconFile")) {
      if (file[0]) icon = ExtractOneIcon(file, (int)GetPrivateProfileIntW(L"InternetShortcut", L"IconIndex", 0, path), large);
      HeapFree(GetProcessHeap(), 0, file);
    }
    if (!icon && g_UrlIcons[large]) icon = CopyIcon(g_UrlIcons[large]);
    if (!icon) {
      int index = 0;
      if (wchar_t* source = ResolveIconSource(IT_URL, path, nullptr, &index, 1)) {
        icon = ExtractOneIcon(source, index, large);
        HeapFree(GetProcessHeap(), 0, source);
      }
      HICON copy = icon ? CopyIcon(icon) : nullptr;
      if (copy && InterlockedCompareExchangePointer((PVOID volatile*)&g_UrlIcons[large], copy, nullptr))
        DestroyIcon(copy);
    }
  } else {
    ShortcutInfo info = {};
    if (ReadShortcut(path, &info, SHORTCUT_LINK_ONLY)) {
      if (info.IconLocation && info.IconLocation[0]) icon = ExtractOneIcon(info.IconLocation, info.IconIndex, large);
      FreeShortcutInfo(&info);
    }
  }
  if (!icon) {
    SHFILEINFOW fi = {};
    if (SHGetFileInfoW(path, 0, &fi, sizeof fi, SHGFI_ICON | (large ? 0 : SHGFI_SMALLICON))) icon = fi.hIcon;
  }
  if (!icon) return;
  if (it->Icon) DestroyIcon(it->Icon);
  it->Icon = icon;
  it->Attributes |= SMA_ICON_LOADED;
}

// ext: the entry's file extension (null: the item's own).
static void LoadItemIcon(BuildState& b, SmItem* it, const wchar_t* ext = nullptr) {
  const OpenMenu* m = b.Menu;
  if (!ext) ext = it->Extension;
  int byExt = !IsFolderItem(it) && ext && ext[0] && !HasOwnIcon(ext);
  std::wstring key;
  if (byExt) {
    key = Lower(ext);
    auto found = b.IconByExtension.find(key);
    if (found != b.IconByExtension.end()) {
      it->ImageIndex = found->second;
      it->Attributes |= SMA_ICON_LOADED;
      return;
    }
  }
  LPITEMIDLIST full = CombinePidl((it->Attributes & SMA_SECOND) ? m->SecondFolder : m->Folder, it->Pidl);
  if (!full) return;
  SHFILEINFOW info = {};
  UINT how = SHGFI_PIDL | SHGFI_SYSICONINDEX | ((m->Bits & SMO_LARGE_ICONS) ? 0 : SHGFI_SMALLICON);
  if (SHGetFileInfoW((LPCWSTR)full, 0, &info, sizeof info, how)) {
    it->ImageIndex = info.iIcon;
    it->Attributes |= SMA_ICON_LOADED;
    if (byExt) b.IconByExtension[key] = info.iIcon;
  }
  // Index 0 is the system's icon for an unknown file.
  wchar_t path[MAX_PATH];
  if ((!(it->Attributes & SMA_ICON_LOADED) || it->ImageIndex <= 0) && ext && !byExt && SHGetPathFromIDListW(full, path) &&
      path[0])
    LoadOwnIcon(m, it, path, ext);
  FreePidl(full);
}

// The extension of the entry's file name (not of its display name, which
// may hide it) into out (MAX_PATH); 0 when it has none.
static int ParsingExtension(IShellFolder* sf, const SmItem* it, wchar_t* out) {
  STRRET sr;
  wchar_t name[MAX_PATH];
  if (!sf || !it->Pidl || IsFolderItem(it) || FAILED(sf->GetDisplayNameOf(it->Pidl, SHGDN_INFOLDER | SHGDN_FORPARSING, &sr)) ||
      FAILED(StrRetToBufW(&sr, it->Pidl, name, MAX_PATH)))
    return 0;
  const wchar_t* ext = PathFindExtensionW(name);
  if (!ext || ext[0] != L'.' || !ext[1]) return 0;
  lstrcpynW(out, ext + 1, MAX_PATH);
  return 1;
}

static void TakeExtension(BuildState& b, IShellFolder* sf, SmItem* it) {
  wchar_t ext[MAX_PATH];
  if (!it->Extension && ParsingExtension(sf, it, ext)) it->Extension = SmCopyText(b.Heap, ext);
}

IShellFolder* BindShellFolder(LPCITEMIDLIST folder) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return nullptr;
  IShellFolder* sf = nullptr;
  if (!folder || !folder->mkid.cb) {
    sf = desktop;
    sf->AddRef();
  } else if (FAILED(desktop->BindToObject(folder, nullptr, IID_IShellFolder, (void**)&sf))) {
    sf = nullptr;
  }
  desktop->Release();
  return sf;
}

// The display name of a plain file follows from its file name by one rule
// per extension (shown or hidden), so the shell is asked once per
// extension; folders, items outside the file system and folders whose
// desktop.ini may rename entries are asked every time (asking costs a
// registry round trip per entry). leaf (MAX_PATH): the name on disk when it
// was read (always with wantLeaf, for file-system entries), else "";
// ext: the extension of a plain file's name, or "".
static int EntryName(BuildState& b, IShellFolder* sf, LPCITEMIDLIST child, SFGAOF attr, int wantLeaf, wchar_t* name,
                     wchar_t* leaf, wchar_t* ext) {
  ext[0] = leaf[0] = 0;
  STRRET sr;
  wchar_t file[MAX_PATH];
  int plain = b.NamesByRule && (attr & SFGAO_FILESYSTEM) && !(attr & SFGAO_FOLDER);
  // Some shells give the whole path for the in-folder parsing name.
  if ((plain || wantLeaf) && (attr & SFGAO_FILESYSTEM) &&
      SUCCEEDED(sf->GetDisplayNameOf(child, SHGDN_INFOLDER | SHGDN_FORPARSING, &sr)) &&
      SUCCEEDED(StrRetToBufW(&sr, child, file, MAX_PATH)))
    lstrcpynW(leaf, PathFindFileNameW(file), MAX_PATH);
  else plain = 0;
  const wchar_t* base = plain ? leaf : nullptr;
  const wchar_t* dot = base ? PathFindExtensionW(base) : nullptr;
  if (dot && dot[0] == L'.' && dot[1]) lstrcpynW(ext, dot + 1, MAX_PATH);
  std::wstring key;
  if (base) {
    key = Lower(ext);
    auto rule = b.HidesExtension.find(key);
    if (rule != b.HidesExtension.end() && rule->second >= 0) {
      int keep = rule->second ? (int)(dot - base) : lstrlenW(base);
      if (keep >= 260) keep = 259;
      lstrcpynW(name, base, keep + 1);
      return 1;
    }
  }
  if (FAILED(sf->GetDisplayNameOf(child, SHGDN_INFOLDER, &sr)) || FAILED(StrRetToBufW(&sr, child, name, 260)))
    return 0;
  if (base) {
    // -1: neither rule gave the shell's name; ask for every such file.
    int len = (int)(dot - base);
    int hides = !lstrcmpW(name, base) ? 0 : (*dot && lstrlenW(name) == len && !wcsncmp(name, base, len)) ? 1 : -1;
    b.HidesExtension[key] = hides;
  }
  return 1;
}

// A name as lstrcmpiW compares it (its case-blind sort key in the user's
// locale), with its folder-ness: one entry per key in a merged level.
static std::string MergeKey(const wchar_t* name, int isFolder) {
  char key[2048];
  std::string out(1, isFolder ? 'd' : 'f');
  int n = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, name, -1, (LPWSTR)key, sizeof key);
  if (n > 0) return out.append(key, n);
  std::wstring lower = Lower(name);
  return out.append((const char*)lower.data(), lower.size() * sizeof(wchar_t));
}

static void EnumerateFolder(BuildState& b, LPCITEMIDLIST folder, int second) {
  OpenMenu* m = b.Menu;
  IShellFolder* sf = BindShellFolder(folder);
  if (!sf) return;
  wchar_t path[MAX_PATH + 16];
  b.NamesByRule = folder && SHGetPathFromIDListW(folder, path) && path[0] && lstrlenW(path) < MAX_PATH &&
                  PathAppendW(path, L"desktop.ini") && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
  b.HidesExtension.clear();
  IEnumIDList* en = nullptr;
  SHCONTF what = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN | SHCONTF_INCLUDESUPERHIDDEN;
  if (sf->EnumObjects(nullptr, what, &en) != S_OK || !en) {
    sf->Release();
    return;
  }
  en->Reset();
  int limit = (m->Bits & SMO_FULL) ? m->CountLimit : 0;
  // "/fi" without a pattern leaves out every entry the filter applies to.
  int patterns = m->OptionText && (m->Bits & SMO_FULL) &&
                 ((m->Bits & SMO_EXCLUDE) || OptionTextHasPatterns(m->OptionText));
  int deferIcons = (g_App.Settings.Option1 & OPT1_DEFERRED_MENU_ICONS) || (m->Bits & SMO_NO_ICONS);
  int byKey = (m->Bits & SMO_KEY_MASK) != 0;
  while (!Stopped(b) && !(limit && (int)b.Items.size() >= limit)) {
    LPITEMIDLIST child = nullptr;
    if (en->Next(1, &child, nullptr) != S_OK || !child) break;
    SFGAOF attr = SMA_SHELL_MASK | SFGAO_FILESYSTEM;
    LPCITEMIDLIST one = child;
    if (FAILED(sf->GetAttributesOf(1, &one, &attr))) attr = 0;
    wchar_t name[260], leaf[MAX_PATH], ext[MAX_PATH];
    if (!EntryName(b, sf, child, attr, byKey, name, leaf, ext)) {
      FreePidl(child);
      continue;
    }
    attr &= SMA_SHELL_MASK;
    b.Entries++;
    int isFolder = (attr & SFGAO_FOLDER) && !(attr & SFGAO_STREAM);
    if ((attr & SFGAO_HIDDEN) && !(m->Bits & SMO_HIDDEN)) {
      FreePidl(child);
      continue;
    }
    // Without a pattern (and no "/fi") every entry shows: no path lookup
    // per entry.
    if (patterns) {
      LPITEMIDLIST full = CombinePidl(folder, child);
      int show = MatchOptionPatterns(full, name, m->OptionText, m->Bits, isFolder);
      FreePidl(full);
      if (!show) {
        FreePidl(child);
        continue;
      }
    }
    if (second && !b.Present.insert(MergeKey(name, isFolder)).second) {
      FreePidl(child);
      continue;
    }
    SmItem* it = NewItem(b);
    if (it) it->Name = SmCopyText(b.Heap, name);
    if (!it || !it->Name) {
      if (it) SmFree(b.Heap, it);
      FreePidl(child);
      break;
    }
    it->Pidl = child;
    it->Attributes = attr | (second ? (UINT)SMA_SECOND : 0u);
    it->Cascades = isFolder;
    MeasureItem(b, it);
    if (byKey && !TakeFileData(b.FileData, b.Heap, it, leaf)) ReadItemFileData(m, b.Heap, it);
    if (!it->Extension && ext[0] && !(m->Bits & SMO_NO_ICONS)) it->Extension = SmCopyText(b.Heap, ext);
    // Deferred icons look the extension up after showing.
    if (!deferIcons) {
      TakeExtension(b, sf, it);
      LoadItemIcon(b, it);
    }
    b.Items.push_back(it);
    if (isFolder) b.Folders++;
  }
  en->Release();
  sf->Release();
}

// Entries of one folder on disk, "." and ".." aside; -1 without a path.
static int CountOnDisk(LPCITEMIDLIST folder) {
  wchar_t path[MAX_PATH + 4];
  if (!folder || !SHGetPathFromIDListW(folder, path) || !path[0] || lstrlenW(path) > MAX_PATH - 4) return -1;
  PathAddBackslashW(path);
  lstrcatW(path, L"*.*");
  WIN32_FIND_DATAW fd;
  HANDLE f = FindFirstFileW(path, &fd);
  if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  int n = 0;
  do {
    const wchar_t* c = fd.cFileName;
    if (!(c[0] == L'.' && (!c[1] || (c[1] == L'.' && !c[2])))) n++;
  } while (FindNextFileW(f, &fd));
  FindClose(f);
  return n;
}

int CountFolderEntries(LPCITEMIDLIST folder, LPCITEMIDLIST second) {
  int n = CountOnDisk(folder);
  if (n < 0) return -1;
  int more = second ? CountOnDisk(second) : 0;
  return more > 0 ? n + more : n;
}

void ReadMissingSmFileData(OpenMenu* m) {
  SmHeap* heap = OwnersOf(m)->Heap;
  for (int second = 0; second < 2; ++second) {
    LPCITEMIDLIST folder = second ? m->SecondFolder : m->Folder;
    UINT from = second ? (UINT)SMA_SECOND : 0u;
    int missing = 0;
    for (int i = 0; i < m->ItemCount && !missing; ++i) {
      const SmItem* it = m->Items[i];
      missing = it->Pidl && (it->Attributes & SMA_SECOND) == from && !(it->Attributes & SMA_DATA_READ);
    }
    if (!folder || !missing) continue;
    FileDataMap data;
    ReadFileDataMap(folder, data, nullptr);
    IShellFolder* sf = BindShellFolder(folder);
    for (int i = 0; i < m->ItemCount; ++i) {
      SmItem* it = m->Items[i];
      if (!it->Pidl || (it->Attributes & SMA_SECOND) != from || (it->Attributes & SMA_DATA_READ)) continue;
      // The name on disk, as the build would have read it.
      wchar_t file[MAX_PATH] = L"";
      STRRET sr;
      if (sf && SUCCEEDED(sf->GetDisplayNameOf(it->Pidl, SHGDN_INFOLDER | SHGDN_FORPARSING, &sr)) &&
          FAILED(StrRetToBufW(&sr, it->Pidl, file, MAX_PATH)))
        file[0] = 0;
      if (!TakeFileData(data, heap, it, PathFindFileNameW(file))) ReadItemFileData(m, heap, it);
    }
    if (sf) sf->Release();
  }
}

static void FillFolder(BuildState& b) {
  OpenMenu* m = b.Menu;
  if (IsSpecialFolderPidl(m->Folder, CSIDL_DRIVES)) InterlockedOr(&m->State, SMS_COMPUTER);
  InterlockedOr(&m->State, SMS_BUILDING);
  int busy = !(g_App.RunState & RS_N_MODE) && (g_App.Settings.DispOption & DISP_TRAY_BUSY) && g_LaunchPlatform.SetTrayBusy;
  if (busy) g_LaunchPlatform.SetTrayBusy(1);
  // Counted before reading: an entry added meanwhile makes the next showing
  // build the level again.
  b.OnDisk = CountFolderEntries(m->Folder, m->SecondFolder);
  if (m->Bits & SMO_KEY_MASK) ReadFolderFileData(b, m->Folder);
  EnumerateFolder(b, m->Folder, 0);
  if (m->SecondFolder && !Stopped(b)) {
    for (const SmItem* it : b.Items) b.Present.insert(MergeKey(it->Name, IsFolderItem(it)));
    if (m->Bits & SMO_KEY_MASK) ReadFolderFileData(b, m->SecondFolder);
    EnumerateFolder(b, m->SecondFolder, 1);
  }
  b.FileData.clear();
  b.Present.clear();
  if (!Stopped(b)) SortSmItems(b.Items.data(), (int)b.Items.size(), m->Bits, (m->State & SMS_COMPUTER) != 0);
  if (busy) g_LaunchPlatform.SetTrayBusy(0);
  InterlockedAnd(&m->State, ~SMS_BUILDING);
}

// Fills b; 1 when the level has items, 0 when it found none the first time
// (the window thread tries again) or was stopped.
static int BuildItems(BuildState& b) {
  OpenMenu* m = b.Menu;
  InterlockedAnd(&g_SmTree.State, ~SMTS_CREATING);
  b.MeasureDc = CreateCompatibleDC(nullptr);
  BeginTextMeasure(&b.Measure, b.MeasureDc, m->Font ? &m->Font->Font : nullptr,
                   &g_App.SkinText.TextColors[SKT_ITEM_NORMAL]);
  if (m->Kind == SMK_NONE) AddNoneItem(b);
  else if (m->Kind == SMK_HISTORY) FillHistory(b);
  else if (m->Kind >= 1 && m->Kind <= 10000) FillChildMenu(b);
  else if (m->Folder) FillFolder(b);
  int result = 1;
  if (b.Items.empty() && !Stopped(b)) {
    if (!m->Folder || (m->State & SMS_EMPTY_ONCE)) {
      InterlockedAnd(&m->State, ~SMS_EMPTY_ONCE);
      AddNoneItem(b);
    } else {
      InterlockedOr(&m->State, SMS_EMPTY_ONCE);
      result = 0;
    }
  }
  EndTextMeasure(&b.Measure);
  if (b.MeasureDc) DeleteDC(b.MeasureDc);
  if (Stopped(b)) result = 0;
  return result;
}

// Hands the collected items to the level: m->Built until the window
// thread adopts them. The answer is the build's result, or SMB_NO_MEMORY
// when they could not be handed over (they are freed).
static int PublishBuild(BuildState& b, int result) {
  OpenMenu* m = b.Menu;
  SmItem** arr = (SmItem**)SmAlloc(b.Heap, (b.Items.size() + 1) * sizeof(SmItem*));
  volatile LONG* places = arr ? (volatile LONG*)SmAlloc(b.Heap, (b.Items.size() + 1) * sizeof(LONG)) : nullptr;
  if (!places) {
    SmFree(b.Heap, arr);
    arr = nullptr;
    for (SmItem* it : b.Items) FreeSmItem(b.Heap, it);
    b.Items.clear();
    result = SMB_NO_MEMORY;
  } else {
    for (size_t i = 0; i < b.Items.size(); ++i) {
      arr[i] = b.Items[i];
      arr[i]->BuildIndex = (int)i;
      places[i] = (LONG)i;
    }
  }
  FreeSmItemArray(b.Heap, m->Built, m->BuiltCount);
  // A build never adopted: its builder has ended (one runs at a time).
  SmFree(b.Heap, (void*)m->BuiltPlaces);
  m->BuiltPlaces = places;
  b.Places = places;
  m->Built = arr;
  m->BuiltCount = (int)b.Items.size();
  m->BuiltEntries = b.Entries;
  m->BuiltWidth = b.Width;
  m->BuiltHeight = b.Height;
  m->BuiltFolders = b.Folders;
  m->BuiltOnDisk = b.OnDisk;
  m->BuildResult = result;
  return result;
}

void NoteSmItemPlaces(OpenMenu* m) {
  if (!m->Places) return;
  for (int i = 0; i < m->ItemCount; ++i) {
    int built = m->Items[i]->BuildIndex;
    if (built >= 0 && built < m->ItemCount) m->Places[built] = i;
  }
}

void FreeSmIconSet(SmHeap* heap, SmIconSet* set) {
  if (!set) return;
  for (int i = 0; i < set->Count; ++i)
    if (set->Items[i].Icon) DestroyIcon(set->Items[i].Icon);
  SmFree(heap, set);
}

// Takes the set back from the level when the window did not: it is freed.
static void ReclaimIconSet(BuildState& b, SmIconSet* set) {
  if (InterlockedCompareExchangePointer((PVOID volatile*)&b.Menu->IconResults, nullptr, set) == set)
    FreeSmIconSet(b.Heap, set);
}

// Icons after showing, for a folder level whose window took this build's
// items: each entry's icon goes into the level's icon set; shown entries
// are named one message each, the rest come with the whole set at the end,
// so a big folder does not flood the window with messages.
static void LoadDeferredIcons(BuildState& b) {
  OpenMenu* m = b.Menu;
  // What is shown is known once the window laid this build out.
  while (!Stopped(b) && m->AdoptedBuild != b.Number) WaitForSingleObject(m->AdoptEvent, 50);
  int n = (int)b.Probes.size();
  if (Stopped(b) || !n) return;
  SmIconSet* set = (SmIconSet*)SmAlloc(b.Heap, offsetof(SmIconSet, Items) + n * sizeof(SmIconResult));
  if (!set) return;
  set->Build = b.Number;
  set->Count = n;
  // A set the window never took belongs to an older build: nobody reads it.
  FreeSmIconSet(b.Heap, (SmIconSet*)InterlockedExchangePointer((PVOID volatile*)&m->IconResults, set));
  InterlockedOr(&m->State, SMS_ICONS);
  if (g_SmBuilderSeams.IconPass) g_SmBuilderSeams.IconPass(m, 0);
  IShellFolder* folders[2] = {BindShellFolder(m->Folder), m->SecondFolder ? BindShellFolder(m->SecondFolder) : nullptr};
  for (int i = 0; i < n && !Stopped(b); ++i) {
    SmItem probe = b.Probes[i];
    probe.Attributes &= ~SMA_ICON_LOADED;
    probe.Icon = nullptr;
    wchar_t ext[MAX_PATH];
    const wchar_t* e = probe.Extension;
    if (!e && ParsingExtension(folders[(probe.Attributes & SMA_SECOND) ? 1 : 0], &probe, ext)) e = ext;
    LoadItemIcon(b, &probe, e);
    SmIconResult& r = set->Items[i];
    r.ImageIndex = (probe.Attributes & SMA_ICON_LOADED) ? probe.ImageIndex : -1;
    r.Icon = probe.Icon;
    // Shown is where the entry stands now: the level may be sorted again.
    int first = m->FirstVisible, shown = m->Rows * m->Columns, at = b.Places ? (int)b.Places[i] : i;
    if ((r.Icon || r.ImageIndex >= 0) && at >= first && at < first + shown)
      PostMessageW(m->Window, WMA_SMREDRAWITEM, (WPARAM)i, b.Number);
  }
  for (IShellFolder* sf : folders)
    if (sf) sf->Release();
  if (g_SmBuilderSeams.IconPass) g_SmBuilderSeams.IconPass(m, 1);
  if (Stopped(b) || !PostMessageW(m->Window, WMA_SMREDRAWITEM, (WPARAM)-1, b.Number)) ReclaimIconSet(b, set);
  InterlockedAnd(&m->State, ~SMS_ICONS);
}

struct SmBuildTicket {
  OpenMenu* Menu;
  LONG Number;
};

static DWORD WINAPI SubMenuBuilderThread(LPVOID arg) {
  SmBuildTicket ticket = *(SmBuildTicket*)arg;
  HeapFree(GetProcessHeap(), 0, arg);
  OpenMenu* m = ticket.Menu;
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BuildState b = {};
  b.Menu = m;
  b.Heap = OwnersOf(m)->Heap;
  b.Number = ticket.Number;
  int result = BuildItems(b);
  int iconsLater = m->Kind == SMK_FOLDER && (g_App.Settings.Option1 & OPT1_DEFERRED_MENU_ICONS) &&
                   !(m->Bits & SMO_NO_ICONS);
  // A replaced build hands nothing over; only one builder of a level runs
  // at a time, so no newer one can be publishing meanwhile.
  if (Stopped(b)) {
    for (SmItem* it : b.Items) FreeSmItem(b.Heap, it);
    b.Items.clear();
    result = 0;
  } else {
    if (result > 0 && iconsLater)
      for (const SmItem* it : b.Items) b.Probes.push_back(*it);
    result = PublishBuild(b, result);
  }
  if (!(m->State & SMS_DETACHED)) PostMessageW(m->Window, WMA_WORKERDONE, (WPARAM)m, b.Number);
  if (result > 0 && iconsLater) LoadDeferredIcons(b);
  if (SUCCEEDED(co)) CoUninitialize();
  DWORD code = Stopped(b) ? 1 : 0;
  // A rebuild asked for while this one ran starts now (WMA_WORKERDONE 0).
  if (m->RebuildQueued && !(m->State & SMS_DETACHED)) PostMessageW(m->Window, WMA_WORKERDONE, (WPARAM)m, 0);
  SmHeap* heap = OwnersOf(m)->Heap;
  InterlockedDecrement(&g_SmBuilders);
  ReleaseSmLevel(m);  // the level may be gone after this
  ReleaseSmHeap(heap);
  return code;
}

void StopSubMenuBuild(OpenMenu* m) {
  InterlockedExchange(&m->RebuildQueued, 0);
  InterlockedIncrement(&m->BuildNumber);
  InterlockedOr(&m->State, SMS_STOP);
}

int SubMenuBuilding(const OpenMenu* m) { return m->AdoptedBuild != m->BuildNumber; }

int StartSubMenuBuilder(OpenMenu* m) {
  m->BuildStartTick = GetTickCount();
  // A builder still running (often only loading icons) is replaced: it
  // stops at its next entry, and the new one starts when it has ended.
  if (m->Builder && SubMenuBuilderRunning(m)) {
    InterlockedExchange(&m->RebuildQueued, 1);
    InterlockedIncrement(&m->BuildNumber);
    WaitForSingleObject(m->Builder, 100);
    if (SubMenuBuilderRunning(m)) return 1;
  }
  InterlockedExchange(&m->RebuildQueued, 0);
  PrepareLevelFont(m);
  SmBuildTicket* ticket = (SmBuildTicket*)HeapAlloc(GetProcessHeap(), 0, sizeof(SmBuildTicket));
  if (!ticket) return 0;
  SmLevelOwners* o = OwnersOf(m);
  InterlockedIncrement(&o->Owners);
  InterlockedIncrement(&o->Heap->Refs);
  InterlockedIncrement(&g_SmBuilders);
  InterlockedAnd(&m->State, ~SMS_STOP);
  ticket->Menu = m;
  ticket->Number = InterlockedIncrement(&m->BuildNumber);
  if (m->AdoptEvent) ResetEvent(m->AdoptEvent);
  m->Builder = CreateThread(nullptr, 0, SubMenuBuilderThread, ticket, 0, nullptr);
  if (m->Builder) return 1;
  HeapFree(GetProcessHeap(), 0, ticket);
  InterlockedDecrement(&g_SmBuilders);
  InterlockedDecrement(&o->Heap->Refs);
  InterlockedDecrement(&o->Owners);
  return 0;
}

int BuildSubMenuNow(OpenMenu* m) {
  BuildState b = {};
  b.Menu = m;
  b.Heap = OwnersOf(m)->Heap;
  b.Number = m->BuildNumber;
  return PublishBuild(b, BuildItems(b));
}
