/*
 * Builds .lnk files through the shell's ShellLink COM object. SaveLink creates the object, lets
 * the fill callback set its fields, then saves it through IPersistFile. The two public functions
 * differ only in the callback they pass.
 */
#include "support/shortcut_files.h"

#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

// Fills a new shell link through fill and saves it to lnk.
template <typename Fill>
static bool SaveLink(const std::wstring& lnk, Fill fill) {
  // COM is uninitialised only when this call succeeded. S_FALSE, returned on an already
  // initialised thread, counts as success and must be balanced too.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  bool ok = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void**)&link));
  // A false fill short-circuits the query and the save, so no file is written and the result is
  // false.
  ok = ok && fill(link) && SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) &&
       SUCCEEDED(file->Save(lnk.c_str(), TRUE));
  if (file) file->Release();
  if (link) link->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  return ok;
}

bool MakeShortcut(const std::wstring& lnk, const std::wstring& target, const wchar_t* args, const wchar_t* dir,
                  const wchar_t* comment, WORD hotKey, int show, const wchar_t* iconFile, int iconIndex) {
  return SaveLink(lnk, [&](IShellLinkW* link) {
    // The setters' results are ignored here; only creating the object and saving it decide the
    // result.
    link->SetPath(target.c_str());
    if (args) link->SetArguments(args);
    if (dir) link->SetWorkingDirectory(dir);
    if (comment) link->SetDescription(comment);
    if (hotKey) link->SetHotkey(hotKey);
    if (show) link->SetShowCmd(show);
    if (iconFile) link->SetIconLocation(iconFile, iconIndex);
    return true;
  });
}

bool MakeSpecialFolderShortcut(const std::wstring& lnk, int csidl, const wchar_t* iconFile, int iconIndex) {
  return SaveLink(lnk, [&](IShellLinkW* link) {
    LPITEMIDLIST list = nullptr;
    // A null list counts as failure too. The shell-allocated list is freed with CoTaskMemFree
    // whatever SetIDList returned.
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || !list) return false;
    bool ok = SUCCEEDED(link->SetIDList(list));
    CoTaskMemFree(list);
    if (ok && iconFile) ok = SUCCEEDED(link->SetIconLocation(iconFile, iconIndex));
    return ok;
  });
}
