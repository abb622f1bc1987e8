#include "core/shortcut.h"

#include <objidl.h>
#include <propidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string.h>

ShortcutPlatform g_ShortcutPlatform = {SHCreateItemFromParsingName};

const int kLinkTextChars = 1024;

// Keys of a shortcut's property store (not all in the cross headers).
static const PROPERTYKEY kLinkTargetParsingPath = {
    {0xB9B4B3FC, 0x2B51, 0x4A42, {0xB5, 0xD8, 0x32, 0x41, 0x46, 0xAF, 0xCF, 0x25}}, 2};
static const PROPERTYKEY kLinkArguments = {{0x436F2667, 0x14E2, 0x4FEB, {0xB3, 0x0A, 0x14, 0x6C, 0x53, 0xB5, 0xB6, 0x74}},
                                           100};
static const PROPERTYKEY kComment = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 6};

static wchar_t* HeapCopy(const wchar_t* text) {
  if (!text) return nullptr;
  size_t n = wcslen(text);
  wchar_t* copy = (wchar_t*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (n + 1) * sizeof(wchar_t));
  if (copy) memcpy(copy, text, n * sizeof(wchar_t));
  return copy;
}

void FreeShortcutInfo(ShortcutInfo* info) {
  if (!info) return;
  wchar_t* texts[] = {info->Target, info->IconLocation, info->Arguments, info->WorkingDirectory, info->Comment};
  for (wchar_t* t : texts)
    if (t) HeapFree(GetProcessHeap(), 0, t);
  *info = ShortcutInfo{};
}

// A text value of the store (heap copy), null when missing or empty.
static wchar_t* StoreText(IPropertyStore* store, const PROPERTYKEY& key) {
  PROPVARIANT v;
  PropVariantInit(&v);
  wchar_t* text = nullptr;
  if (SUCCEEDED(store->GetValue(key, &v)) && v.vt == VT_LPWSTR && v.pwszVal && v.pwszVal[0])
    text = HeapCopy(v.pwszVal);
  PropVariantClear(&v);
  return text;
}

// Target, arguments and comment of the shortcut's property store.
static void ReadLinkProperties(const wchar_t* path, ShortcutInfo* out) {
  IShellItem2* item = nullptr;
  IPropertyStore* store = nullptr;
  if (g_ShortcutPlatform.CreateShellItem &&
      SUCCEEDED(g_ShortcutPlatform.CreateShellItem(path, nullptr, IID_IShellItem2, (void**)&item)) && item &&
      SUCCEEDED(item->GetPropertyStore(GPS_DEFAULT, IID_IPropertyStore, (void**)&store)) && store) {
    out->Target = StoreText(store, kLinkTargetParsingPath);
    out->Arguments = StoreText(store, kLinkArguments);
    out->Comment = StoreText(store, kComment);
  }
  if (store) store->Release();
  if (item) item->Release();
}

// The rest from the link; its target, arguments and comment only where the
// store had none (Wine's shell items have no property store). 1 when the
// link loaded.
static int ReadLinkFile(const wchar_t* path, ShortcutInfo* out) {
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  int loaded = 0;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link)) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) && SUCCEEDED(file->Load(path, STGM_READ))) {
    loaded = 1;
    // No window, no search, no tracking and at most 100 ms: a launch thread
    // must never wait on a vanished network target or a dialog.
    link->Resolve(nullptr, SLR_NO_UI | SLR_NOSEARCH | SLR_NOTRACK | SLR_NOUPDATE | (100u << 16));
    wchar_t text[kLinkTextChars];
    if (!out->Target) {
      text[0] = 0;
      if (FAILED(link->GetPath(text, kLinkTextChars, nullptr, 0)) || !text[0]) {
        LPITEMIDLIST pidl = nullptr;
        text[0] = 0;
        if (SUCCEEDED(link->GetIDList(&pidl)) && pidl) {
          if (!SHGetPathFromIDListW(pidl, text)) text[0] = 0;
          CoTaskMemFree(pidl);
        }
      }
      if (text[0]) out->Target = HeapCopy(text);
    }
    text[0] = 0;
    int index = 0;
    if (SUCCEEDED(link->GetIconLocation(text, kLinkTextChars, &index)) && text[0]) {
      out->IconLocation = HeapCopy(text);
      out->IconIndex = index;
    }
    text[0] = 0;
    if (!out->Arguments && SUCCEEDED(link->GetArguments(text, kLinkTextChars)) && text[0])
      out->Arguments = HeapCopy(text);
    text[0] = 0;
    if (SUCCEEDED(link->GetWorkingDirectory(text, kLinkTextChars)) && text[0])
      out->WorkingDirectory = HeapCopy(text);
    text[0] = 0;
    if (!out->Comment && SUCCEEDED(link->GetDescription(text, kLinkTextChars)) && text[0])
      out->Comment = HeapCopy(text);
    int show = 0;
    if (SUCCEEDED(link->GetShowCmd(&show))) out->ShowCmd = show;
    WORD key = 0;
    if (SUCCEEDED(link->GetHotkey(&key))) out->HotKey = key;
  }
  if (file) file->Release();
  if (link) link->Release();
  return loaded;
}

int ReadShortcut(const wchar_t* path, ShortcutInfo* out, int flags) {
  if (!path || !*path || !out) return 0;
  *out = ShortcutInfo{};
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // An icon needs only the link: no shell item and store for every
  // shortcut of a folder menu.
  if (!(flags & SHORTCUT_LINK_ONLY)) ReadLinkProperties(path, out);
  int loaded = ReadLinkFile(path, out);
  if (SUCCEEDED(init)) CoUninitialize();
  // A shortcut that names nothing would make a button that starts nothing.
  if (out->Target || (loaded && (flags & SHORTCUT_LINK_ONLY))) return 1;
  FreeShortcutInfo(out);
  return 0;
}
