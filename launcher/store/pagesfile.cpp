/*
 * Reads the [Pages] and [SubMenus] sections of the settings text into the item store and writes
 * them back. ReadPageSections finds each Page%03u and SubMenu%03u header in a list of headers
 * gathered once. It reads their keys through one SectionKeys whose texts go into the store's text
 * block, and builds button tables through ReadButtonList and ReadButton. Once all tables exist,
 * CheckChildMenuOwners links a child-menu button and a child menu only where each names the other.
 * WritePageSections writes the same keys, with the same packing, numbering pages and buttons from
 * 0.
 */
#include "store/pagesfile.h"

#include <string.h>
#include <wchar.h>

#include <vector>

#include "state.h"
#include "dialogs/dialoghelpers.h"
#include "resources/resource.h"
#include "store/items.h"
#include "store/outlets.h"
#include "store/sectionscan.h"
#include "store/settings.h"

namespace {

// Path-like texts of a button are kept to one less than MAX_PATH characters; ordinary texts are
// kept to 1023.
const int kPathChars = MAX_PATH - 1;
const int kTextChars = 1023;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

bool SeparatePositions() { return (g_App.Settings.DispOption & DISP_SEPARATE_VIEWMODES) != 0; }

// Copies at most chars characters and a terminator, because lstrcpynW counts the terminator in its
// size; a null text becomes empty, so out needs chars + 1 slots.
void CopyCut(wchar_t* out, int chars, const wchar_t* s) { lstrcpynW(out, s ? s : L"", chars + 1); }

void FreeText(wchar_t** s) {
  if (*s) StoreFree(*s);
  *s = nullptr;
}

// Position lists hold the row first.
void ReadPosition(SectionKeys& keys, const wchar_t* key, ItemPos* pos) {
  // Zeroed first, so whatever Pair does not fill stays 0.
  pos->PosX = pos->PosY = 0;
  keys.Pair(key, &pos->PosY, &pos->PosX);
}

// Reads numbered keys from PluginInt01 and PluginStr01 upward; each run ends at its first missing
// number or at kMaxFileCount. A button gets its vectors only when its run is not empty, and the
// writer numbers them from 1 again.
void ReadPluginValues(SectionKeys& keys, ButtonInfo* b) {
  std::vector<int> ints;
  for (int i = 1; i <= kMaxFileCount; i++) {
    int v = 0;
    if (!keys.Read(&v, INI_DEC, L"PluginInt%02u", i)) break;
    ints.push_back(v);
  }
  std::vector<wchar_t*> strs;
  for (int i = 1; i <= kMaxFileCount; i++) {
    wchar_t* v = keys.Text(L"PluginStr%02u", i, 1, 0);
    if (!v) break;
    strs.push_back(v);
  }
  if (!ints.empty()) b->PluginInts = new std::vector<int>(ints);
  if (!strs.empty()) b->PluginStrs = new std::vector<wchar_t*>(strs);
}

ButtonInfo* ReadButton(SectionKeys& keys, const wchar_t* sec, int list, int index) {
  // The record is taken before its section is scanned. List and Index are the caller's placement,
  // and the serial comes fresh from NewButtonSerial because the writer never stores one.
  ButtonInfo* b = static_cast<ButtonInfo*>(keys.Record(sizeof(ButtonInfo)));
  if (!b) return nullptr;
  keys.Scan(sec);
  b->List = list;
  b->Index = index;
  b->Serial = NewButtonSerial();
  b->Type = keys.Hex(L"Type");
  UINT type = ItemTypeOf(b->Type);
  b->Name = keys.Text(L"Name", -1, 0, kTextChars);
  // Shell items keep an ID list, read as hex data under File; every other type keeps File as text.
  if (type == IT_SHELLITEM)
    b->ShellItem = static_cast<LPITEMIDLIST>(keys.HexData(L"File"));
  else
    b->File = keys.Text(L"File", -1, 0, kTextChars);
  b->Parameter = keys.Text(L"Parameter", -1, 0, kTextChars);
  b->Directory = keys.Text(L"Directory", -1, 0, kTextChars);
  b->WindowStat = keys.Dec(L"WindowStat");
  b->Flag = static_cast<int>(keys.Hex(L"Flag"));
  b->Tip = keys.Text(L"Tip", -1, 0, kTextChars);
  b->Keyboard = static_cast<WORD>(keys.Hex(L"Keyboard"));
  // Only page buttons have grid positions. Child-menu buttons, whose list has LIST_SUBMENU set,
  // keep none. Without separate view-mode positions the second mode copies the first, whatever
  // ViewMode2Pos holds.
  if (!(list & LIST_SUBMENU)) {
    ReadPosition(keys, L"ViewMode1Pos", &b->Position[0]);
    if (SeparatePositions())
      ReadPosition(keys, L"ViewMode2Pos", &b->Position[1]);
    else
      b->Position[1] = b->Position[0];
  }
  // Taken as written here; CheckChildMenuOwners replaces it with -1 unless the child menu names
  // this button back.
  if (type == IT_CHILDMENU) b->SubMenuIdx = keys.Dec(L"SubMenuIdx");
  b->RehookTrigger = keys.Text(L"RehookTrigger", -1, 0, kPathChars);
  // IconIndex is read only with an icon file, just as OverlayIdx and the overlay keys are read
  // only with an overlay icon; the writer writes them under the same conditions.
  if ((b->IconFile = keys.Text(L"IconFile", -1, 0, kPathChars)) != nullptr) b->IconIndex = keys.Dec(L"IconIndex");
  if ((b->OverlayIcon = keys.Text(L"OverlayIcon", -1, 0, kPathChars)) != nullptr) {
    b->OverlayIdx = keys.Dec(L"OverlayIdx");
    for (int o = 0; o < 2; o++) {
      OverlaySetting& ov = b->Overlay[o];
      ov.Size = keys.Dec(o ? L"Overlay2Size" : L"Overlay1Size");
      ov.BasePos = keys.Dec(o ? L"Overlay2BasePos" : L"Overlay1BasePos");
      ov.OffsetX = keys.Dec(o ? L"Overlay2OffsetX" : L"Overlay1OffsetX");
      ov.OffsetY = keys.Dec(o ? L"Overlay2OffsetY" : L"Overlay1OffsetY");
    }
  }
  // The count is clamped to 0..kMaxFileCount before it sizes the table. Each Chain%03u packs a
  // list number in its high 16 bits and a button index in its low 16, so 0x0003000C is list 3,
  // index 12. Reading stops at the first missing entry, ChainBootCount counts the entries read,
  // and a table left empty is freed.
  int chains = Clamp(keys.Dec(L"ChainBoot"), 0, kMaxFileCount);
  if (chains > 0 && (b->ChainBoot = static_cast<EventEntry*>(StoreAlloc(chains * sizeof(EventEntry))))) {
    for (int i = 0; i < chains; i++) {
      UINT item = 0;
      if (!keys.Read(&item, INI_HEX, L"Chain%03u", i)) break;
      EventEntry& e = b->ChainBoot[b->ChainBootCount++];
      e.List = static_cast<int>(item >> 16);
      e.Index = static_cast<int>(item & 0xFFFF);
      keys.Read(&e.Delay, INI_DEC, L"Chain%03uDelay", i);
    }
    if (!b->ChainBootCount) {
      StoreFree(b->ChainBoot);
      b->ChainBoot = nullptr;
    }
  }
  b->TargetProgram = keys.Text(L"TargetProgram", -1, 0, kPathChars);
  // Window conditions are read like the chain: a clamped count, stopping at the first index with
  // neither title nor class. Each text is copied, cut to kTextChars, into the condition's own
  // arrays and then freed; when only one of the two is present, the other becomes empty.
  int windows = Clamp(keys.Dec(L"TargetWindowCount"), 0, kMaxFileCount);
  if (windows > 0 &&
      (b->TargetWindows = static_cast<TargetWindowCondition*>(StoreAlloc(windows * sizeof(TargetWindowCondition))))) {
    for (int i = 0; i < windows; i++) {
      wchar_t* title = keys.Text(L"TargetWindowTitle%03u", i, 1, kTextChars);
      wchar_t* cls = keys.Text(L"TargetWindowClass%03u", i, 1, kTextChars);
      if (!title && !cls) break;
      TargetWindowCondition& w = b->TargetWindows[b->TargetWindowCount++];
      CopyCut(w.Title, kTextChars, title);
      CopyCut(w.Class, kTextChars, cls);
      FreeText(&title);
      FreeText(&cls);
    }
    if (!b->TargetWindowCount) {
      StoreFree(b->TargetWindows);
      b->TargetWindows = nullptr;
    }
  }
  // Type 5 items carry the numbered plug-in values. Type 0 items go to ClassifyItemTarget with
  // mode 2 when that outlet is filled.
  if (type == 5) ReadPluginValues(keys, b);
  if (type == 0 && g_StoreOutlets.ClassifyItemTarget) g_StoreOutlets.ClassifyItemTarget(b, 2);
  return b;
}

// The buttons [Btn000]... of one list, each after the one before, among the
// headers [from, to). Returns the table (at least one slot) with count set
// to the buttons read; null after an allocation failure.
ButtonInfo** ReadButtonList(const std::vector<IniHeader>& hs, size_t from, size_t to, int list, int wanted,
                            int* count, SectionKeys& keys) {
  *count = 0;
  // The requested Count is clamped to 0..kMaxListButtons, and the table keeps at least one slot,
  // so an empty list still has a table.
  wanted = Clamp(wanted, 0, kMaxListButtons);
  ButtonInfo** table = static_cast<ButtonInfo**>(StoreAlloc((wanted > 0 ? wanted : 1) * sizeof(ButtonInfo*)));
  if (!table) return nullptr;
  size_t pos = from;
  for (int i = 0; i < wanted; i++) {
    // Each search starts after the previous button, so buttons must follow in number order, and
    // the first missing number ends the list: Btn000, Btn001, Btn003 read two buttons.
    size_t at = FindHeader(hs, pos, to, L"Btn%03u", i);
    if (at >= to) break;
    ButtonInfo* b = ReadButton(keys, SectionBody(hs[at]), list, i);
    // When a record fails, every button read so far and the table are freed, so the caller never
    // gets a partial list.
    if (!b) {
      for (int k = 0; k < *count; k++) FreeButtonRecord(table[k]);
      StoreFree(table);
      *count = 0;
      return nullptr;
    }
    table[(*count)++] = b;
    pos = at + 1;
  }
  // A short list gives back its unused slots; if the shrink fails, the larger table stays and
  // still holds count buttons. A list that read nothing keeps its whole allocation.
  if (*count < wanted && *count > 0) {
    if (void* shrunk = StoreReAlloc(table, *count * sizeof(ButtonInfo*))) table = static_cast<ButtonInfo**>(shrunk);
  }
  return table;
}

// A child-menu button owns the child menu its SubMenuIdx names only when
// that child menu names it back and does not hang below it. One that does
// not (a damaged or hand-edited file; two buttons naming one child menu)
// gets none: deleting it must not take another button's child menu, or a
// child menu nobody can open, along. A child menu left without an owner is
// kept and written as it was read.
void CheckChildMenuOwners() {
  ItemStore& st = g_App.Store;
  auto check = [&](ButtonInfo** table, int count) {
    for (int i = 0; table && i < count; i++) {
      ButtonInfo* b = table[i];
      if (!b || ItemTypeOf(b->Type) != IT_CHILDMENU) continue;
      int m = b->SubMenuIdx;
      // A SubMenuIdx written as a list number (LIST_SUBMENU set, below LIST_PLACEHOLDER) is
      // reduced to the child menu's number, its low 15 bits.
      if (m >= LIST_SUBMENU && m < LIST_PLACEHOLDER) m &= 0x7FFF;  // a list number
      // Out-of-range numbers, including -1, fail the range test before the child menu is looked
      // at.
      bool owns = m >= 0 && m < st.SubMenuCount && st.SubMenus[m].Page == b->List &&
                  st.SubMenus[m].Button == b->Index && !IsInSubMenuTree(b->List, m);
      b->SubMenuIdx = owns ? m : -1;
    }
  };
  for (int p = 0; p < st.PageCount; p++) check(st.PageButtons[p], st.Pages[p].Count);
  for (int m = 0; m < st.SubMenuCount; m++) check(st.SubMenuButtons[m], st.SubMenus[m].Count);
  // This loop runs after both passes because it reads the SubMenuIdx values they corrected. A
  // child menu is marked orphan when the button it names is missing, is not a child-menu button,
  // or names another child menu.
  for (int m = 0; m < st.SubMenuCount; m++) {
    const ButtonInfo* owner = GetItem(st.SubMenus[m].Page, st.SubMenus[m].Button);
    st.SubMenus[m].Orphan = !owner || ItemTypeOf(owner->Type) != IT_CHILDMENU || owner->SubMenuIdx != m;
  }
}

// Returns 0 so that ReadPageSections can show the message and report the failure in one step.
int OutOfMemory() {
  ShowMessage(IDS_ERR_MEMORY, MB_ICONERROR);
  return 0;
}

}  // namespace

int ReadPageSections(const wchar_t* text, const std::vector<IniHeader>* headers, const wchar_t* textEnd) {
  ItemStore& st = g_App.Store;
  const wchar_t* pages = FindIniSection(text, L"Pages", -1);
  SectionKeys keys;
  keys.Scan(pages);
  int count = keys.Dec(L"Count");
  // Nothing is allocated before this check, so a -1 result leaves the store untouched.
  if (!pages || count < 1 || count > kMaxPages) return -1;
  st.Pages = static_cast<PageInfo*>(StoreAlloc(count * sizeof(PageInfo)));
  st.PageButtons = static_cast<ButtonInfo***>(StoreAlloc(count * sizeof(ButtonInfo**)));
  if (!st.Pages || !st.PageButtons) return OutOfMemory();
  // PageCount is set only after both tables exist.
  st.PageCount = count;
  // The design file is read later and may not describe every page (one
  // written before it carried the pages does not): such a page keeps these.
  for (int p = 0; p < count; p++) InitPageDesign(&st.Pages[p].Design);

  // Every header after [Pages] once; the searches below walk this list.
  std::vector<IniHeader> hs;
  // A header list from the caller covers the whole text, so the headers that come before [Pages]
  // in the text are skipped by their position.
  if (headers && textEnd) {
    size_t first = 0;
    while (first < headers->size() && (*headers)[first].At < pages) first++;
    hs.assign(headers->begin() + static_cast<std::ptrdiff_t>(first), headers->end());
  } else {
    textEnd = CollectHeaders(pages, &hs);
  }
  // No text read from here on is longer than the rest of the file; each
  // section after [Pages] may be a button, with its record.
  size_t records = hs.size() * ((sizeof(ButtonInfo) + 16) / sizeof(wchar_t) + 1);
  // For example, if ButtonInfo were 300 bytes, each header would reserve 316 / 2 + 1 = 159
  // characters for a record. The block adds to this one character for each remaining character of
  // text, plus one.
  keys.UseTextBlock(&st.Texts, static_cast<size_t>(textEnd - pages) + 1 + records);
  static const wchar_t* const kPageGroup[] = {L"Page", L"ScrollStat", L"Btn"};
  static const wchar_t* const kButtonGroup[] = {L"ScrollStat", L"Btn"};
  // The page headers end where the run of Page, ScrollStat and Btn sections after [Pages] ends,
  // and the [SubMenus] search starts there.
  size_t end = GroupEnd(hs, 0, hs.size(), kPageGroup, 3);
  size_t pos = 0;
  int filled = 0;
  // Page numbers are sought in order from 0 up to kMaxPages until count pages are found. A missing
  // number is skipped without moving pos, and pages take their numbers in the order found, so
  // Page000 and Page002 become pages 0 and 1. Their buttons take the new number as List, so a
  // child menu whose Page still names the old number loses its owner in CheckChildMenuOwners.
  for (int k = 0; k < kMaxPages && filled < count; k++) {
    size_t at = FindHeader(hs, pos, end, L"Page%03u", k);
    if (at >= end) continue;
    size_t pageEnd = GroupEnd(hs, at + 1, end, kButtonGroup, 2);
    PageInfo& page = st.Pages[filled];
    keys.Scan(SectionBody(hs[at]));
    page.Name = keys.Text(L"Name", -1, 0, kTextChars);
    page.Flag = static_cast<int>(keys.Hex(L"Flag"));
    int wanted = keys.Dec(L"Count");
    // ScrollStat is optional: ViewMode1 fills entries 0 and 2 and ViewMode2 fills entries 1 and 3,
    // matching the writer.
    size_t scroll = FindHeader(hs, at + 1, pageEnd, L"ScrollStat");
    if (scroll < pageEnd) {
      keys.Scan(SectionBody(hs[scroll]));
      for (int vm = 0; vm < 2; vm++)
        keys.Pair(vm ? L"ViewMode2" : L"ViewMode1", &page.ScrollStat[vm], &page.ScrollStat[2 + vm]);
    }
    int n = 0;
    if (!(st.PageButtons[filled] = ReadButtonList(hs, at + 1, pageEnd, filled, wanted, &n, keys)))
      return OutOfMemory();
    page.Count = n;
    filled++;
    // The next page is sought only after this page's buttons.
    pos = pageEnd;
  }
  // Pages that were not found stay empty, each with its one spare slot.
  for (int p = filled; p < count; p++)
    if (!(st.PageButtons[p] = static_cast<ButtonInfo**>(StoreAlloc(sizeof(ButtonInfo*))))) return OutOfMemory();

  // [SubMenus] is sought only after the page headers. Without it, or with a Count outside
  // 1..kMaxSubMenus, the store has no child menus, and the owner check sets every child-menu
  // button's SubMenuIdx to -1.
  size_t subs = FindHeader(hs, end, hs.size(), L"SubMenus");
  if (subs >= hs.size()) {
    CheckChildMenuOwners();
    return 1;
  }
  keys.Scan(SectionBody(hs[subs]));
  int subCount = keys.Dec(L"Count");
  if (subCount < 1 || subCount > kMaxSubMenus) {
    CheckChildMenuOwners();
    return 1;
  }
  st.SubMenus = static_cast<SubMenuInfo*>(StoreAlloc(subCount * sizeof(SubMenuInfo)));
  st.SubMenuButtons = static_cast<ButtonInfo***>(StoreAlloc(subCount * sizeof(ButtonInfo**)));
  if (!st.SubMenus || !st.SubMenuButtons) return OutOfMemory();
  st.SubMenuCount = subCount;
  static const wchar_t* const kMenuGroup[] = {L"SubMenu", L"Btn"};
  static const wchar_t* const kMenuButtons[] = {L"Btn"};
  size_t subEnd = GroupEnd(hs, subs + 1, hs.size(), kMenuGroup, 2);
  pos = subs + 1;
  // Unlike pages, child menus keep their numbers, since buttons name them by number: a missing
  // SubMenu%03u gets an empty one-slot table at its own index, and pos stays where it was.
  for (int m = 0; m < subCount; m++) {
    size_t at = FindHeader(hs, pos, subEnd, L"SubMenu%03u", m);
    int n = 0;
    if (at < subEnd) {
      SubMenuInfo& menu = st.SubMenus[m];
      size_t menuEnd = GroupEnd(hs, at + 1, subEnd, kMenuButtons, 1);
      keys.Scan(SectionBody(hs[at]));
      // Page is written as a 16-bit hex value, and only its low 16 bits are kept.
      menu.Page = static_cast<int>(keys.Hex(L"Page") & 0xFFFF);
      menu.Button = keys.Dec(L"Button");
      int wanted = keys.Dec(L"Count");
      st.SubMenuButtons[m] = ReadButtonList(hs, at + 1, menuEnd, LIST_SUBMENU | m, wanted, &n, keys);
      menu.Count = n;
      pos = menuEnd;
    } else {
      st.SubMenuButtons[m] = static_cast<ButtonInfo**>(StoreAlloc(sizeof(ButtonInfo*)));
    }
    if (!st.SubMenuButtons[m]) return OutOfMemory();
  }
  CheckChildMenuOwners();
  return 1;
}

// ---- writer ---------------------------------------------------------------------

static int WriteButton(IniFile* f, const ButtonInfo* b, int number, bool onPage) {
  // ok is the bitwise AND of every write's result, so one failed write makes the result 0, while
  // the remaining keys are still written.
  int ok = WriteIniSection(f, L"Btn%03u", number);
  UINT type = ItemTypeOf(b->Type);
  ok &= WriteIniHex(f, L"Type", b->Type, -1);
  ok &= WriteIniString(f, L"Name", b->Name, -1);
  if (type == IT_SHELLITEM && b->ShellItem) {
    LPITEMIDLIST list = b->ShellItem;
    // The ID list goes through the key-table writer as SK_IDLIST; the reader takes it back with
    // HexData.
    const SettingKey row[] = {{L"File", &list, SK_IDLIST}, {nullptr, nullptr, 0}};
    ok &= WriteKeyTable(f, row);
  } else {
    ok &= WriteIniString(f, L"File", type == IT_SHELLITEM ? nullptr : b->File, -1);
  }
  ok &= WriteIniString(f, L"Parameter", b->Parameter, -1);
  ok &= WriteIniString(f, L"Directory", b->Directory, -1);
  ok &= WriteIniInt(f, L"WindowStat", b->WindowStat, -1);
  ok &= WriteIniHex(f, L"Flag", static_cast<UINT>(b->Flag), -1);
  ok &= WriteIniString(f, L"Tip", b->Tip, -1);
  ok &= WriteIniHex16(f, L"Keyboard", b->Keyboard, -1);
  // Page buttons always get ViewMode2Pos, a copy of the first position when view modes are not
  // separate, so turning the option on later finds the same positions.
  if (onPage) {
    const ItemPos& p1 = b->Position[0];
    const ItemPos& p2 = SeparatePositions() ? b->Position[1] : b->Position[0];
    ok &= WriteIniList(f, L"ViewMode1Pos", p1.PosY, p1.PosX, -1);
    ok &= WriteIniList(f, L"ViewMode2Pos", p2.PosY, p2.PosX, -1);
  }
  if (type == IT_CHILDMENU) ok &= WriteIniInt(f, L"SubMenuIdx", b->SubMenuIdx, -1);
  if (b->RehookTrigger) ok &= WriteIniString(f, L"RehookTrigger", b->RehookTrigger, -1);
  if (b->IconFile) {
    ok &= WriteIniString(f, L"IconFile", b->IconFile, -1);
    ok &= WriteIniInt(f, L"IconIndex", b->IconIndex, -1);
  }
  if (b->OverlayIcon) {
    ok &= WriteIniString(f, L"OverlayIcon", b->OverlayIcon, -1);
    ok &= WriteIniInt(f, L"OverlayIdx", b->OverlayIdx, -1);
    for (int o = 0; o < 2; o++) {
      const OverlaySetting& ov = b->Overlay[o];
      ok &= WriteIniInt(f, o ? L"Overlay2Size" : L"Overlay1Size", ov.Size, -1);
      ok &= WriteIniInt(f, o ? L"Overlay2BasePos" : L"Overlay1BasePos", ov.BasePos, -1);
      ok &= WriteIniInt(f, o ? L"Overlay2OffsetX" : L"Overlay1OffsetX", ov.OffsetX, -1);
      ok &= WriteIniInt(f, o ? L"Overlay2OffsetY" : L"Overlay1OffsetY", ov.OffsetY, -1);
    }
  }
  if (b->ChainBootCount >= 1 && b->ChainBoot) {
    ok &= WriteIniInt(f, L"ChainBoot", b->ChainBootCount, -1);
    for (int i = 0; i < b->ChainBootCount; i++) {
      const EventEntry& e = b->ChainBoot[i];
      // Packs list and index the way ReadButton unpacks them: list 3, index 12 becomes 0x0003000C.
      ok &= WriteIniHex(f, L"Chain%03u", (static_cast<UINT>(e.List) << 16) | (e.Index & 0xFFFF), i);
      ok &= WriteIniInt(f, L"Chain%03uDelay", e.Delay, i);
    }
  }
  if (b->TargetProgram) ok &= WriteIniString(f, L"TargetProgram", b->TargetProgram, -1);
  if (b->TargetWindowCount && b->TargetWindows) {
    ok &= WriteIniInt(f, L"TargetWindowCount", b->TargetWindowCount, -1);
    for (int i = 0; i < b->TargetWindowCount; i++) {
      ok &= WriteIniString(f, L"TargetWindowTitle%03u", b->TargetWindows[i].Title, i);
      ok &= WriteIniString(f, L"TargetWindowClass%03u", b->TargetWindows[i].Class, i);
    }
  }
  // Plug-in values are numbered from 1, as ReadPluginValues expects.
  if (type == 5) {
    if (b->PluginInts)
      for (size_t i = 0; i < b->PluginInts->size(); i++)
        ok &= WriteIniInt(f, L"PluginInt%02u", (*b->PluginInts)[i], static_cast<int>(i + 1));
    if (b->PluginStrs)
      for (size_t i = 0; i < b->PluginStrs->size(); i++)
        ok &= WriteIniString(f, L"PluginStr%02u", (*b->PluginStrs)[i], static_cast<int>(i + 1));
  }
  return ok;
}

int WritePageSections(IniFile* f) {
  ItemStore& st = g_App.Store;
  int ok = WriteIniSection(f, L"Pages", -1);
  ok &= WriteIniInt(f, L"Count", st.PageCount, -1);
  // Pages are numbered 0..PageCount-1, and each Count equals the buttons held, so a file written
  // here reads back without gaps.
  for (int p = 0; p < st.PageCount; p++) {
    const PageInfo& page = st.Pages[p];
    ok &= WriteIniSection(f, L"Page%03u", p);
    ok &= WriteIniString(f, L"Name", page.Name, -1);
    ok &= WriteIniHex(f, L"Flag", static_cast<UINT>(page.Flag), -1);
    ok &= WriteIniInt(f, L"Count", page.Count, -1);
    // Per view mode: row offset, column offset.
    ok &= WriteIniSection(f, L"ScrollStat", -1);
    ok &= WriteIniList(f, L"ViewMode1", page.ScrollStat[0], page.ScrollStat[2], -1);
    ok &= WriteIniList(f, L"ViewMode2", page.ScrollStat[1], page.ScrollStat[3], -1);
    for (int i = 0; i < page.Count; i++) ok &= WriteButton(f, st.PageButtons[p][i], i, true);
  }
  // [SubMenus] is written even when there are no child menus; its Count of 0 makes the reader skip
  // it.
  ok &= WriteIniSection(f, L"SubMenus", -1);
  ok &= WriteIniInt(f, L"Count", st.SubMenuCount, -1);
  for (int m = 0; m < st.SubMenuCount; m++) {
    const SubMenuInfo& menu = st.SubMenus[m];
    ok &= WriteIniSection(f, L"SubMenu%03u", m);
    ok &= WriteIniHex16(f, L"Page", static_cast<UINT>(menu.Page), -1);
    ok &= WriteIniInt(f, L"Button", menu.Button, -1);
    ok &= WriteIniInt(f, L"Count", menu.Count, -1);
    for (int i = 0; i < menu.Count; i++) ok &= WriteButton(f, st.SubMenuButtons[m][i], i, false);
  }
  return ok;
}
