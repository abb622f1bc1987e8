// Reading shortcuts: the shell's property store of the file names the
// target first (an installer's advertised shortcut has it only there), the
// link itself gives the rest and stands in where the store has nothing; a
// shortcut that names no target is not read. The store comes through the
// seam, the links are real files.
#include <gtest/gtest.h>
#include <windows.h>
#include <propidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <map>
#include <string>
#include <utility>

#include "core/shortcut.h"
#include "support/shortcut_files.h"
#include "support/test_support.h"

namespace {

// A property store of texts, keyed by property id (the keys read here
// differ in it: 2 target, 100 arguments, 6 comment).
class TextStore : public IPropertyStore {
 public:
  std::map<DWORD, std::wstring> Values;
  std::map<DWORD, GUID> Formats;
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyStore)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs; }
  STDMETHODIMP_(ULONG) Release() override { return --Refs; }
  STDMETHODIMP GetCount(DWORD* n) override {
    *n = (DWORD)Values.size();
    return S_OK;
  }
  STDMETHODIMP GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT* v) override {
    PropVariantInit(v);
    auto it = Values.find(key.pid);
    if (it == Values.end() || !IsEqualGUID(Formats[key.pid], key.fmtid)) return S_OK;  // VT_EMPTY
    size_t bytes = (it->second.size() + 1) * sizeof(wchar_t);
    v->pwszVal = (LPWSTR)CoTaskMemAlloc(bytes);
    memcpy(v->pwszVal, it->second.c_str(), bytes);
    v->vt = VT_LPWSTR;
    return S_OK;
  }
  STDMETHODIMP SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP Commit() override { return E_NOTIMPL; }
  ULONG Refs = 1;
};

// A shell item that only hands out its property store (or refuses to).
class StoreItem : public IShellItem2 {
 public:
  TextStore* Store = nullptr;
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellItem) || IsEqualIID(riid, IID_IShellItem2)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs; }
  STDMETHODIMP_(ULONG) Release() override { return --Refs; }
  STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP GetParent(IShellItem**) override { return E_NOTIMPL; }
  STDMETHODIMP GetDisplayName(SIGDN, LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAttributes(SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
  STDMETHODIMP Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID riid, void** out) override {
    *out = nullptr;
    return Store ? Store->QueryInterface(riid, out) : E_NOTIMPL;  // Wine's answer
  }
  STDMETHODIMP GetPropertyStoreWithCreateObject(GETPROPERTYSTOREFLAGS, IUnknown*, REFIID, void**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPropertyStoreForKeys(const PROPERTYKEY*, UINT, GETPROPERTYSTOREFLAGS, REFIID, void**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void**) override { return E_NOTIMPL; }
  STDMETHODIMP Update(IBindCtx*) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperty(REFPROPERTYKEY, PROPVARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCLSID(REFPROPERTYKEY, CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetFileTime(REFPROPERTYKEY, FILETIME*) override { return E_NOTIMPL; }
  STDMETHODIMP GetInt32(REFPROPERTYKEY, int*) override { return E_NOTIMPL; }
  STDMETHODIMP GetString(REFPROPERTYKEY, LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUInt32(REFPROPERTYKEY, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUInt64(REFPROPERTYKEY, ULONGLONG*) override { return E_NOTIMPL; }
  STDMETHODIMP GetBool(REFPROPERTYKEY, BOOL*) override { return E_NOTIMPL; }
  ULONG Refs = 1;
};

const GUID kLinkFormat = {0xB9B4B3FC, 0x2B51, 0x4A42, {0xB5, 0xD8, 0x32, 0x41, 0x46, 0xAF, 0xCF, 0x25}};
const GUID kArgumentsFormat = {0x436F2667, 0x14E2, 0x4FEB, {0xB3, 0x0A, 0x14, 0x6C, 0x53, 0xB5, 0xB6, 0x74}};
const GUID kCommentFormat = {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};

StoreItem* g_Item;  // what the seam hands out; null: no item for the path
std::wstring g_AskedPath;

HRESULT WINAPI FakeCreateShellItem(PCWSTR path, IBindCtx*, REFIID riid, void** out) {
  g_AskedPath = path;
  *out = nullptr;
  return g_Item ? g_Item->QueryInterface(riid, out) : E_FAIL;
}

std::wstring Str(const wchar_t* s) { return s ? s : L"(null)"; }

class ShortcutTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_ShortcutPlatform;
    g_ShortcutPlatform.CreateShellItem = FakeCreateShellItem;
    g_Item = nullptr;
    tool_ = dir_.File(L"tool.exe");
    ASSERT_TRUE(WriteFileBytes(tool_, "MZ"));
    link_ = dir_.File(L"Tool.lnk");
    ASSERT_TRUE(MakeShortcut(link_, tool_, L"-link", dir_.Path.c_str(), L"from the link", 0x0641, 0,
                             tool_.c_str(), 2));
    junk_ = dir_.File(L"junk.lnk");
    ASSERT_TRUE(WriteFileBytes(junk_, "not a link at all"));
    computer_ = dir_.File(L"Computer.lnk");
    ASSERT_TRUE(MakeSpecialFolderShortcut(computer_, CSIDL_DRIVES));
  }
  void TearDown() override { g_ShortcutPlatform = saved_; }
  TempDir dir_;
  ShortcutPlatform saved_;
  std::wstring tool_, link_, junk_, computer_;
};

TEST_F(ShortcutTest, TheStoreNamesTargetArgumentsAndCommentAndTheLinkTheRest) {
  const std::wstring advertised = L"C:\\Program Files\\Suite\\suite.exe";
  struct Case {
    const char* What;
    const std::wstring* Path;
    int Item;  // 0 no shell item, 1 an item without a store, 2 with the store below
    const wchar_t *Target, *Arguments, *Comment;  // in the store (null: missing)
    int Ok;
    std::wstring WantTarget, WantArguments, WantComment;
    bool LinkRead;  // icon, folder and hot key of the link
  } cases[] = {
      {"the store first", &link_, 2, advertised.c_str(), L"-store", L"from the store", 1, advertised, L"-store",
       L"from the store", true},
      {"only a target in the store", &link_, 2, advertised.c_str(), nullptr, nullptr, 1, advertised, L"-link",
       L"from the link", true},
      {"an empty target in the store", &link_, 2, L"", L"-store", nullptr, 1, tool_, L"-store", L"from the link",
       true},
      {"no store: the link alone", &link_, 1, nullptr, nullptr, nullptr, 1, tool_, L"-link", L"from the link", true},
      {"no shell item: the link alone", &link_, 0, nullptr, nullptr, nullptr, 1, tool_, L"-link", L"from the link",
       true},
      {"an advertised shortcut the link cannot read", &junk_, 2, advertised.c_str(), nullptr, nullptr, 1, advertised,
       L"(null)", L"(null)", false},
      {"neither names a target", &junk_, 1, nullptr, nullptr, nullptr, 0, L"", L"", L"", false},
      {"a link to a place without a path", &computer_, 1, nullptr, nullptr, nullptr, 0, L"", L"", L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TextStore store;
    StoreItem item;
    const std::pair<DWORD, std::pair<GUID, const wchar_t*>> values[] = {
        {2, {kLinkFormat, c.Target}}, {100, {kArgumentsFormat, c.Arguments}}, {6, {kCommentFormat, c.Comment}}};
    for (const auto& v : values) {
      if (!v.second.second) continue;
      store.Values[v.first] = v.second.second;
      store.Formats[v.first] = v.second.first;
    }
    item.Store = c.Item == 2 ? &store : nullptr;
    g_Item = c.Item ? &item : nullptr;
    g_AskedPath.clear();
    ShortcutInfo info;
    ASSERT_EQ(c.Ok, ReadShortcut(c.Path->c_str(), &info));
    EXPECT_EQ(*c.Path, g_AskedPath);
    EXPECT_EQ(1u, item.Refs) << "the item is released";
    EXPECT_EQ(1u, store.Refs) << "the store is released";
    if (!c.Ok) continue;
    EXPECT_EQ(c.WantTarget, Str(info.Target));
    EXPECT_EQ(c.WantArguments, Str(info.Arguments));
    EXPECT_EQ(c.WantComment, Str(info.Comment));
    EXPECT_EQ(c.LinkRead ? tool_ : L"(null)", Str(info.IconLocation));
    EXPECT_EQ(c.LinkRead ? 2 : 0, info.IconIndex);
    EXPECT_EQ(c.LinkRead ? dir_.Path : L"(null)", Str(info.WorkingDirectory));
    EXPECT_EQ(c.LinkRead ? 0x0641 : 0, info.HotKey);
    FreeShortcutInfo(&info);
  }
}

// A read of the link alone, for its icon: the store is not asked (even when
// it would name another target), and a link that names no target is read
// too; what is not a link is not.
TEST_F(ShortcutTest, ALinkOnlyReadSkipsTheStoreAndKeepsALinkWithoutATarget) {
  const std::wstring computerIcon = dir_.File(L"Computer with icon.lnk");
  ASSERT_TRUE(MakeSpecialFolderShortcut(computerIcon, CSIDL_DRIVES, tool_.c_str(), 2));
  TextStore store;
  store.Values[2] = L"C:\\Program Files\\Suite\\suite.exe";
  store.Formats[2] = kLinkFormat;
  StoreItem item;
  item.Store = &store;
  g_Item = &item;
  struct Case {
    const char* What;
    const std::wstring* Path;
    int Ok;
    std::wstring WantTarget, WantIcon;
    int WantIndex;
  } cases[] = {
      {"a link to a file", &link_, 1, tool_, tool_, 2},
      {"a link to a place without a path, with an icon", &computerIcon, 1, L"(null)", tool_, 2},
      {"a link to a place without a path", &computer_, 1, L"(null)", L"(null)", 0},
      {"not a link", &junk_, 0, L"", L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    g_AskedPath.clear();
    ShortcutInfo info;
    ASSERT_EQ(c.Ok, ReadShortcut(c.Path->c_str(), &info, SHORTCUT_LINK_ONLY));
    EXPECT_EQ(L"", g_AskedPath) << "the shell item and its store are not asked";
    if (!c.Ok) continue;
    EXPECT_EQ(c.WantTarget, Str(info.Target));
    EXPECT_EQ(c.WantIcon, Str(info.IconLocation));
    EXPECT_EQ(c.WantIndex, info.IconIndex);
    FreeShortcutInfo(&info);
  }
  // Read whole, with no store that names a target, it is still refused.
  g_Item = nullptr;
  ShortcutInfo info;
  EXPECT_EQ(0, ReadShortcut(computerIcon.c_str(), &info));
}

// The real shell of the test's system: Wine's items have no property store,
// and the link's own target stands.
TEST(ShortcutRead, WithTheSystemsShellTheLinkStillNamesItsTarget) {
  TempDir dir;
  std::wstring tool = dir.File(L"tool.exe"), lnk = dir.File(L"Tool.lnk");
  ASSERT_TRUE(WriteFileBytes(tool, "MZ"));
  ASSERT_TRUE(MakeShortcut(lnk, tool, L"-x", nullptr, L"note", 0, 0));
  ShortcutInfo info;
  ASSERT_EQ(1, ReadShortcut(lnk.c_str(), &info));
  EXPECT_EQ(tool, Str(info.Target));
  EXPECT_EQ(L"-x", Str(info.Arguments));
  EXPECT_EQ(L"note", Str(info.Comment));
  FreeShortcutInfo(&info);
}

}  // namespace
