// The dialogs of the real launcher, opened from its menu commands and
// driven from outside the process.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/screen_capture.h"
#include "support/child_process.h"
#include "hooklib/vnhook.h"

namespace {

using e2e::WaitDialog;
using e2e::WaitGone;

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[256] = {};
  SendMessageW(GetDlgItem(dialog, id), WM_GETTEXT, 256, (LPARAM)text);
  return text;
}

HWND CurrentPage(HWND sheet) { return (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0); }

// A file of the data folder, which may be a per-user folder below Data.
std::wstring DataFile(const e2e::ProgramFolder& folder, const wchar_t* name) {
  for (const std::wstring& f : ListFiles(folder.Dir.Path)) {
    size_t n = wcslen(name);
    if (f.rfind(L"Data\\", 0) == 0 && f.size() > n && f.compare(f.size() - n, n, name) == 0 && f[f.size() - n - 1] == L'\\')
      return folder.Dir.File(f.c_str());
  }
  return folder.Dir.File((std::wstring(L"Data\\") + name).c_str());
}

// [General] value of key in the written settings.
std::wstring General(const e2e::ProgramFolder& folder, const wchar_t* key) {
  std::string bytes = ReadFileBytes(DataFile(folder, L"Vantrel.ini"));
  if (bytes.size() < 2) return L"";
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  std::wstring pat = std::wstring(L"\r\n") + key + L"=";
  size_t at = text.find(pat);
  if (at == std::wstring::npos) return L"";
  at += pat.size();
  return text.substr(at, text.find(L"\r\n", at) - at);
}

const wchar_t kSheet[] = L"Vantrel Options [View Mode 1]";

// The options sheet as the launcher's menu command opens it.
HWND OpenOptionsSheet(const e2e::Launcher& l, HWND w) {
  PostMessageW(w, WM_COMMAND, 40019, 0);
  return WaitDialog(l, kSheet);
}

TEST(DialogsE2E, OptionsSheetFromTheMenuCancelsAndSavesAndStartsAgainFromWhatItWrote) {
  e2e::ProgramFolder folder(true);
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    // Settings as the first run writes them.
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    std::string settings = ReadFileBytes(DataFile(folder, L"Vantrel.ini"));
    std::string design = ReadFileBytes(DataFile(folder, L"Design.ini"));
    ASSERT_FALSE(settings.empty());

    // Every page opens; changes on the Clicks page, then Cancel.
    sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    for (int i = 1; i < 16; i++) {
      SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)i, 0);
      ASSERT_TRUE(CurrentPage(sheet)) << i;
    }
    SendMessageW(sheet, PSM_SETCURSEL, 0, 0);
    HWND page = CurrentPage(sheet);
    SendMessageW(GetDlgItem(page, 1089), WM_SETTEXT, 0, (LPARAM)L"4321");
    SendMessageW(GetDlgItem(page, 1148), BM_CLICK, 0, 0);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(settings, ReadFileBytes(DataFile(folder, L"Vantrel.ini")));
    EXPECT_EQ(design, ReadFileBytes(DataFile(folder, L"Design.ini")));

    // The same change with OK, and a delay the page clamps.
    sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    page = CurrentPage(sheet);  // the page left last: Clicks
    EXPECT_EQ(0, PropSheet_HwndToIndex(sheet, page));
    SendMessageW(GetDlgItem(page, 1089), WM_SETTEXT, 0, (LPARAM)L"12000");
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"10000", General(folder, L"PressHoldG"));

    // The page menu's Properties opens the Pages page, whatever page was left last.
    PostMessageW(w, WM_COMMAND, 40025, 0);
    sheet = WaitDialog(l, kSheet);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(14, PropSheet_HwndToIndex(sheet, CurrentPage(sheet)));
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    ASSERT_TRUE(WaitGone(sheet));
    EXPECT_EQ(0, l.Quit());
  }
  // Started again from what it wrote, the page shows the stored delay.
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(L"10000", ItemText(CurrentPage(sheet), 1089));
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ(0, again.Quit());
}

TEST(DialogsE2E, EdgesAndCirclesPagesWriteWhatTheNextStartShows) {
  e2e::ProgramFolder folder(true);
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
    // Typed and applied at once: the delay is clamped all the same.
    SendMessageW(GetDlgItem(CurrentPage(sheet), 1162), WM_SETTEXT, 0, (LPARAM)L"99999");
    SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
    HWND circles = CurrentPage(sheet);
    // A maximum radius below the minimum is stored as the minimum.
    SendMessageW(GetDlgItem(circles, 1180), WM_SETTEXT, 0, (LPARAM)L"3");
    SendMessageW(GetDlgItem(circles, 1182), WM_SETTEXT, 0, (LPARAM)L"50");
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"10000", General(folder, L"ShowDelay"));

    // The hot-key list opens from its menu command and closes with OK.
    PostMessageW(w, WM_COMMAND, 40011, 0);
    HWND list = WaitDialog(l, L"Hotkey List");
    ASSERT_TRUE(list);
    EXPECT_TRUE(GetDlgItem(list, 1398));
    PostMessageW(list, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(list));
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
  EXPECT_EQ(L"50", ItemText(CurrentPage(sheet), 1180));
  EXPECT_EQ(L"50", ItemText(CurrentPage(sheet), 1182));
  SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
  EXPECT_EQ(L"10000", ItemText(CurrentPage(sheet), 1162));
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ(0, again.Quit());
}

// A combo or list row picked as a user would: the row, then the notification.
void PickRow(HWND page, int id, int row, bool listBox = false) {
  HWND c = GetDlgItem(page, id);
  SendMessageW(c, listBox ? LB_SETCURSEL : CB_SETCURSEL, (WPARAM)row, 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, listBox ? LBN_SELCHANGE : CBN_SELCHANGE), (LPARAM)c);
}

int ComboSelection(HWND page, int id) { return (int)SendMessageW(GetDlgItem(page, id), CB_GETCURSEL, 0, 0); }

// A value of a section of the written settings.
std::wstring SectionValue(const e2e::ProgramFolder& folder, const wchar_t* section, const wchar_t* key) {
  std::string bytes = ReadFileBytes(DataFile(folder, L"Vantrel.ini"));
  if (bytes.size() < 2) return L"";
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  size_t at = text.find(std::wstring(L"[") + section + L"]\r\n");
  if (at == std::wstring::npos) return L"";
  std::wstring pat = std::wstring(L"\r\n") + key + L"=";
  at = text.find(pat, at);
  if (at == std::wstring::npos) return L"";
  at += pat.size();
  return text.substr(at, text.find(L"\r\n", at) - at);
}

void PostTrayDoubleClick(HWND w) {
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) PostMessageW(w, WMA_TRAY, 101, m);
}

const int kKeyboardPage = 3, kMousePage = 4;

// True once w has kept the keyboard focus of its thread for 100 ms: a busy
// launcher may take a while over posted clicks and late activations.
bool HasFocus(HWND w) {
  DWORD thread = GetWindowThreadProcessId(w, nullptr);
  for (int i = 0, held = 0; i < 250; i++) {
    GUITHREADINFO info = {sizeof info};
    held = GetGUIThreadInfo(thread, &info) && info.hwndFocus == w ? held + 1 : 0;
    if (held == 5) return true;
    Sleep(20);
  }
  return false;
}

TEST(DialogsE2E, KeyboardAndMousePagesSetTriggersThatActNowAndAfterTheNextStart) {
  e2e::ProgramFolder folder(true);
  folder.SeedSettings(3);
  std::wstring typed;
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    ASSERT_FALSE(e2e::Visible(w));
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, kKeyboardPage, 0);
    HWND keyboard = CurrentPage(sheet);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(keyboard, 1202)));
    // Ctrl+Alt+K typed into the show hot key field, which the user clicked.
    SetForegroundWindow(sheet);
    for (int i = 0; i < 100 && GetForegroundWindow() != sheet; i++) Sleep(20);
    HWND field = GetDlgItem(keyboard, 1067);
    PostMessageW(field, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessageW(field, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    ASSERT_TRUE(l.Answers());
    ASSERT_TRUE(HasFocus(field));
    e2e::InjectKeys({VK_CONTROL, VK_MENU, 'K'});
    ASSERT_TRUE(l.Answers());
    typed = ItemText(keyboard, 1067);
    EXPECT_NE(std::wstring::npos, typed.find(L"K")) << typed;
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(keyboard, 1202)));
    // The tray icon's double-click opens the options.
    SendMessageW(sheet, PSM_SETCURSEL, kMousePage, 0);
    HWND mouse = CurrentPage(sheet);
    PickRow(mouse, 1203, 2);
    PickRow(mouse, 1204, 0);
    PickRow(mouse, 1205, 6);
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"064b", SectionValue(folder, L"HotKey000", L"Code"));
    EXPECT_EQ(L"45", SectionValue(folder, L"Mouse", L"TrayIcon000"));

    // Both act at once.
    ASSERT_FALSE(e2e::Visible(w));
    e2e::InjectKeys({VK_CONTROL, VK_MENU, 'K'});
    EXPECT_TRUE(e2e::BecomesVisible(w));
    PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(e2e::BecomesVisible(w, false));
    PostTrayDoubleClick(w);
    sheet = WaitDialog(l, kSheet);
    ASSERT_TRUE(sheet);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    ASSERT_TRUE(WaitGone(sheet));
    EXPECT_EQ(0, l.Quit());
  }
  // Started again from what it wrote: the pages show it and it acts.
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  ASSERT_FALSE(e2e::Visible(w));
  e2e::InjectKeys({VK_CONTROL, VK_MENU, 'K'});
  EXPECT_TRUE(e2e::BecomesVisible(w));
  PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(e2e::BecomesVisible(w, false));
  PostTrayDoubleClick(w);
  HWND sheet = WaitDialog(again, kSheet);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, kKeyboardPage, 0);
  EXPECT_EQ(typed, ItemText(CurrentPage(sheet), 1067));
  SendMessageW(sheet, PSM_SETCURSEL, kMousePage, 0);
  HWND mouse = CurrentPage(sheet);
  PickRow(mouse, 1203, 2);
  EXPECT_EQ(6, ComboSelection(mouse, 1205));
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

// Clearing the show hot key on the Keyboard page takes its page with it:
// written as no page (0, as a table that never had the key), and a key
// typed at the next start shows the last displayed page, not the one the
// cleared key had.
TEST(DialogsE2E, ClearingTheShowHotKeyClearsItsPageNowAndForTheNextKey) {
  e2e::ProgramFolder folder(true);
  folder.SeedSettings(3, L"\r\n[HotKey]\r\nCount=0\r\n\r\n[HotKey000]\r\nCode=064b\r\nPage=1\r\nButton=0\r\n");
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, kKeyboardPage, 0);
    HWND keyboard = CurrentPage(sheet);
    EXPECT_EQ(L"P2", ItemText(keyboard, 1201));
    SendMessageW(GetDlgItem(keyboard, 1068), BM_CLICK, 0, 0);
    EXPECT_EQ(L"Last Displayed Page", ItemText(keyboard, 1201));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(keyboard, 1202)));
    e2e::CaptureAndKeep(sheet, L"keyboard_show_key_cleared.bmp");
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"0000", SectionValue(folder, L"HotKey000", L"Code"));
    EXPECT_EQ(L"0", SectionValue(folder, L"HotKey000", L"Page"));
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, kKeyboardPage, 0);
  HWND keyboard = CurrentPage(sheet);
  EXPECT_EQ(L"Last Displayed Page", ItemText(keyboard, 1201));
  ASSERT_TRUE(BringToFront(sheet));
  HWND field = GetDlgItem(keyboard, 1067);
  PostMessageW(field, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  PostMessageW(field, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
  ASSERT_TRUE(again.Answers());
  ASSERT_TRUE(HasFocus(field));
  e2e::InjectKeys({VK_CONTROL, VK_MENU, 'K'});
  ASSERT_TRUE(again.Answers());
  EXPECT_EQ(L"Last Displayed Page", ItemText(keyboard, 1201));
  PropSheet_PressButton(sheet, PSBTN_OK);
  ASSERT_TRUE(WaitGone(sheet));
  ASSERT_TRUE(again.Answers());
  EXPECT_EQ(L"064b", SectionValue(folder, L"HotKey000", L"Code"));
  EXPECT_EQ(L"65535", SectionValue(folder, L"HotKey000", L"Page"));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

TEST(DialogsE2E, AboutAndLanguageFromTheMenu) {
  e2e::ProgramFolder folder(true);
  e2e::Launcher l;
  HWND w = l.StartReady(folder, L"");
  ASSERT_TRUE(w);
  PostMessageW(w, WM_COMMAND, 40001, 0);
  HWND about = WaitDialog(l, L"About Vantrel");
  ASSERT_TRUE(about);
  EXPECT_EQ(std::wstring(sizeof(void*) == 8 ? L"Vantrel 64-bit Version " : L"Vantrel Version ") + L"4.22",
            ItemText(about, 1401));
  PostMessageW(about, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(about));

  PostMessageW(w, WM_COMMAND, 40002, 0);
  HWND lang = WaitDialog(l, L"Choose Language");
  ASSERT_TRUE(lang);
  // The built-in language and the shipped English.dll.
  EXPECT_EQ(2, (int)SendMessageW(GetDlgItem(lang, 1035), LB_GETCOUNT, 0, 0));
  PostMessageW(lang, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(lang));
  ASSERT_TRUE(l.Answers());
  EXPECT_EQ(L"English.dll", General(folder, L"Language"));
  EXPECT_EQ(0, l.Quit());
}

// Vantrel.ini as text (UTF-16 without its byte-order mark).
std::wstring SettingsText(const e2e::ProgramFolder& folder) {
  std::string bytes = ReadFileBytes(folder.Settings());
  if (bytes.size() < 2) return L"";
  return std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
}

bool SettingsHold(const e2e::ProgramFolder& folder, const std::wstring& part, DWORD timeoutMs = 8000) {
  DWORD start = GetTickCount();
  while (SettingsText(folder).find(part) == std::wstring::npos) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

// Right-clicks grid cell (0, column) of the classic window and closes the
// menu, so that the next menu command acts on that cell.
void ChooseFirstCell(HWND w, int column = 0) {
  RECT r = e2e::WindowRect(w);
  int x = r.left + 7 + column * 58 + 29, y = r.top + 44 + 29;
  ASSERT_TRUE(e2e::RunXdotool(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y) +
                              L" sleep 0.2 click 3 sleep 0.5 key Escape"));
  Sleep(1500);
}

RECT FirstCellRect(HWND w) {
  RECT r = e2e::WindowRect(w);
  return RECT{r.left + 7, r.top + 44, r.left + 7 + 58, r.top + 44 + 58};
}

const wchar_t kNotes[] = L"Type=00000001\r\nName=Notes\r\nFile=C:\\windows\\notepad.exe\r\nViewMode1Pos=0,0\r\nViewMode2Pos=0,0\r\n";

// A button's properties from its context menu command: the new name is
// drawn and saved; a button registered on an empty cell and a page added
// from the menu are saved; the next start shows them.
TEST(DialogsE2E, ItemDialogsFromTheMenuAreSavedAndShownAgain) {
  e2e::ProgramFolder folder(false);
  folder.SeedSettings(3, L"", {kNotes});
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"/n /s100:100");
    ASSERT_TRUE(w);
    ASSERT_TRUE(e2e::BecomesVisible(w));
    std::unique_ptr<Canvas> before = e2e::SettledCapture(w);
    ChooseFirstCell(w);
    PostMessageW(w, WM_COMMAND, 40041, 0);
    HWND props = WaitDialog(l, L"Item Properties");
    ASSERT_TRUE(props);
    EXPECT_EQ(L"Notes", ItemText(props, 1057));
    EXPECT_EQ(L"C:\\windows\\notepad.exe", ItemText(props, 1036));
    SendMessageW(GetDlgItem(props, 1057), WM_SETTEXT, 0, (LPARAM)L"Scribble Pad");
    PostMessageW(props, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(props));
    ASSERT_TRUE(l.Answers());
    EXPECT_TRUE(SettingsHold(folder, L"Name=Scribble Pad\r\n")) << std::string(SettingsText(folder).begin(), SettingsText(folder).end());
    // The cell is drawn again with the new name.
    std::unique_ptr<Canvas> after = e2e::SettledCapture(w);
    ASSERT_EQ(before->Width, after->Width);
    RECT cell = FirstCellRect(w), win = e2e::WindowRect(w);
    int changed = 0;
    for (int y = cell.top - win.top; y < cell.bottom - win.top; y++)
      for (int x = cell.left - win.left; x < cell.right - win.left; x++)
        changed += (before->Bits[y * before->Width + x] & 0xFFFFFF) != (after->Bits[y * after->Width + x] & 0xFFFFFF);
    EXPECT_GT(changed, 20);

    // A new button on the empty cell beside it, through Register Item.
    ChooseFirstCell(w, 1);
    PostMessageW(w, WM_COMMAND, 40026, 0);
    HWND reg = WaitDialog(l, L"Register Item");
    ASSERT_TRUE(reg);
    SendMessageW(GetDlgItem(reg, 1036), WM_SETTEXT, 0, (LPARAM)L"C:\\windows\\regedit.exe");
    PostMessageW(reg, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(reg));
    ASSERT_TRUE(l.Answers());
    EXPECT_TRUE(SettingsHold(folder, L"File=C:\\windows\\regedit.exe\r\n"));
    EXPECT_TRUE(SettingsHold(folder, L"[Page000]\r\nName=P1\r\nFlag=00000000\r\nCount=2\r\n"));

    PostMessageW(w, WM_COMMAND, 40020, 0);
    HWND add = WaitDialog(l, L"Add Page");
    ASSERT_TRUE(add);
    EXPECT_EQ(L"Page 4", ItemText(add, 1380));
    PostMessageW(add, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(add));
    ASSERT_TRUE(l.Answers());
    EXPECT_TRUE(SettingsHold(folder, L"[Pages]\r\nCount=4\r\n"));
    EXPECT_TRUE(SettingsHold(folder, L"[Page003]\r\nName=Page 4\r\n"));
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"/n /s100:100");
  ASSERT_TRUE(w);
  ASSERT_TRUE(e2e::BecomesVisible(w));
  // The added page was shown last: back to the first one by its tab.
  RECT r = e2e::WindowRect(w);
  ASSERT_TRUE(e2e::RunXdotool(L"mousemove " + std::to_wstring(r.left + 36) + L" " + std::to_wstring(r.top + 33) +
                              L" sleep 0.2 click 1"));
  Sleep(1000);
  ChooseFirstCell(w);
  PostMessageW(w, WM_COMMAND, 40041, 0);
  HWND props = WaitDialog(again, L"Item Properties");
  ASSERT_TRUE(props);
  EXPECT_EQ(L"Scribble Pad", ItemText(props, 1057));
  PostMessageW(props, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(props));
  EXPECT_NE(std::wstring::npos, SettingsText(folder).find(L"[Pages]\r\nCount=4\r\n"));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

// The button menu's "Open Parent Folder" (here in the file manager) starts
// nothing of the button: its page, which goes back to its top after every
// launch, keeps its scroll, also at the next start from what it wrote.
TEST(DialogsE2E, OpeningAButtonsParentFolderLeavesItsPageScrolled) {
  e2e::ProgramFolder folder(false);
  std::wstring recorder = folder.Recorder();
  std::wstring target = folder.Dir.File(L"target.txt");
  ASSERT_TRUE(WriteFileBytes(target, "x"));
  folder.SeedSettings(1, L"FilerPath=" + recorder + L"\r\nFilerParam=/filer\r\n",
                      {L"Type=00000002\r\nName=Target\r\nFile=" + target + L"\r\nViewMode1Pos=1,0\r\nViewMode2Pos=1,0\r\n"},
                      L"00f4e021");
  // Page P1 resets its scroll after a launch, and is scrolled by a row.
  std::wstring text = SettingsText(folder);
  const std::wstring plain = L"Flag=00000000\r\nCount=1\r\n\r\n[ScrollStat]\r\nViewMode1=0,0\r\n";
  const std::wstring scrolled = L"[ScrollStat]\r\nViewMode1=1,0\r\n";
  size_t at = text.find(plain);
  ASSERT_NE(std::wstring::npos, at);
  text.replace(at, plain.size(), L"Flag=00000002\r\nCount=1\r\n\r\n" + scrolled);
  ASSERT_TRUE(WriteUtf16File(folder.Settings(), text));
  for (size_t start = 0; start < 2; start++) {
    SCOPED_TRACE(start);
    e2e::Launcher l;
    // Pinned: the folder opened does not hide it (nor end its /n mode).
    HWND w = l.StartReady(folder, L"/n /l /s100:100");
    ASSERT_TRUE(w);
    ASSERT_TRUE(e2e::BecomesVisible(w));
    ChooseFirstCell(w);  // the scrolled page shows the button in its first cell
    PostMessageW(w, WM_COMMAND, 40032, 0);
    std::vector<std::wstring> lines = folder.RecordLines(start + 1);
    ASSERT_EQ(start + 1, lines.size());
    EXPECT_NE(std::wstring::npos, lines[start].find(L"/filer \"" + folder.Dir.Path)) << lines[start];
    ASSERT_TRUE(l.Answers());
    ASSERT_TRUE(e2e::ChangeAndTakeBack(l, w));
    EXPECT_EQ(0, l.Quit());
    std::wstring saved = SettingsText(folder);
    EXPECT_NE(std::wstring::npos, saved.find(L"Flag=00000002\r\nCount=1\r\n\r\n" + scrolled))
        << std::string(saved.begin(), saved.end());
  }
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// Ctrl+Alt+K shows the launcher, keeping the current page.
const wchar_t kShowHotKey[] =
    L"\r\n[HotKey]\r\nCount=0\r\n\r\n[HotKey000]\r\nCode=064b\r\nPage=65535\r\nButton=0\r\n";
const wchar_t kAppDisable[] = L"Settings to disable for specific applications";
const int kDisablingPage = 8;

// A window of the test's own that answers messages while the test waits.
struct OtherFront {
  HWND Window = nullptr;
  HANDLE Thread = nullptr;
  DWORD ThreadId = 0;
  HANDLE Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  bool Start() {
    Thread = CreateThread(nullptr, 0, Run, this, 0, &ThreadId);
    return Thread && WaitForSingleObject(Ready, 5000) == WAIT_OBJECT_0 && Window;
  }
  ~OtherFront() {
    if (Thread) {
      PostThreadMessageW(ThreadId, WM_QUIT, 0, 0);
      WaitForSingleObject(Thread, 5000);
      CloseHandle(Thread);
    }
    CloseHandle(Ready);
  }
  static DWORD WINAPI Run(void* p) {
    OtherFront* f = (OtherFront*)p;
    f->Window = CreateWindowExW(0, L"STATIC", L"VnTestFront", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 200, 100,
                                nullptr, nullptr, nullptr, nullptr);
    SetEvent(f->Ready);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    DestroyWindow(f->Window);
    return 0;
  }
};

// Whether the hidden launcher came up within timeoutMs; after settleMs it is
// hidden again.
bool ShownThenHidden(HWND launcher, DWORD timeoutMs, DWORD settleMs) {
  bool shown = e2e::BecomesVisible(launcher, true, timeoutMs);
  Sleep(settleMs);
  if (shown) {
    PostMessageW(launcher, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(e2e::BecomesVisible(launcher, false));
  }
  return shown;
}

// Whether the show hot key brings the hidden launcher up while front is in
// front; hidden again afterwards.
bool HotKeyShowsWith(HWND w, HWND front) {
  EXPECT_TRUE(BringToFront(front));
  Sleep(3500);  // the launcher looks at the foreground window every 3 s
  e2e::InjectKeys({VK_CONTROL, VK_MENU, 'K'});
  return ShownThenHidden(w, 2000, 0);
}

TEST(DialogsE2E, DisablingEntrySuspendsTheHotKeyInFrontOfItsProgramNowAndAfterTheNextStart) {
  e2e::ProgramFolder folder(true);
  folder.SeedSettings(3, kShowHotKey);
  EditorProcess editor;
  ASSERT_TRUE(editor.Start());
  OtherFront other;
  ASSERT_TRUE(other.Start());
  HWND own = other.Window;
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    ASSERT_FALSE(e2e::Visible(w));
    ASSERT_TRUE(HotKeyShowsWith(w, editor.Top)) << "no entry yet: the hot key acts";

    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, kDisablingPage, 0);
    HWND page = CurrentPage(sheet);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(1256, BN_CLICKED), (LPARAM)GetDlgItem(page, 1256));
    HWND list = WaitDialog(l, kAppDisable);
    ASSERT_TRUE(list);
    EXPECT_EQ(1, (int)SendMessageW(GetDlgItem(list, 1393), LVM_GETITEMCOUNT, 0, 0));
    SendMessageW(GetDlgItem(list, 1394), WM_SETTEXT, 0, (LPARAM)L"notepad.exe");
    EXPECT_EQ(2, (int)SendMessageW(GetDlgItem(list, 1393), LVM_GETITEMCOUNT, 0, 0)) << "the typed row and a new blank";
    PostMessageW(list, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(list));
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_TRUE(SettingsHold(folder, L"[Suppression]\r\nCount=1\r\n"));
    EXPECT_EQ(L"notepad.exe", SectionValue(folder, L"Target000", L"Exe"));
    EXPECT_EQ(L"0000001f", SectionValue(folder, L"Target000", L"Flags"));

    EXPECT_FALSE(HotKeyShowsWith(w, editor.Top)) << "suspended while the editor is in front";
    EXPECT_TRUE(HotKeyShowsWith(w, own)) << "and only then";
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  EXPECT_FALSE(HotKeyShowsWith(w, editor.Top));
  EXPECT_TRUE(HotKeyShowsWith(w, own));
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, kDisablingPage, 0);
  HWND page = CurrentPage(sheet);
  PostMessageW(page, WM_COMMAND, MAKEWPARAM(1256, BN_CLICKED), (LPARAM)GetDlgItem(page, 1256));
  HWND list = WaitDialog(again, kAppDisable);
  ASSERT_TRUE(list);
  EXPECT_EQ(2, (int)SendMessageW(GetDlgItem(list, 1393), LVM_GETITEMCOUNT, 0, 0));
  EXPECT_EQ(L"", ItemText(list, 1394)) << "the blank row is selected";
  PostMessageW(list, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(list));
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ(L"notepad.exe", SectionValue(folder, L"Target000", L"Exe"));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

// Holds the middle button down over w for a second and a half, a hand on
// the mouse; whether the hidden launcher came up for it (hidden again).
bool MiddleHoldShows(HWND launcher, HWND w) {
  RECT r = e2e::WindowRect(w);
  if (!e2e::MovePointer((r.left + r.right) / 2, (r.top + r.bottom) / 2)) return false;
  EXPECT_TRUE(e2e::RunXdotool(L"mousedown 2 sleep 1.5 mouseup 2"));
  return ShownThenHidden(launcher, 4000, 500);
}

// A press and hold of the middle button anywhere, assigned on the Clicks
// page as a user does it (the tree of holds, space on "Anywhere", the last
// displayed page): it shows the launcher at once, and after the next start.
TEST(DialogsE2E, AHoldAssignedOnTheClicksPageShowsTheLauncherNowAndAfterTheNextStart) {
  e2e::ProgramFolder folder(true);
  folder.SeedSettings(1);
  OtherFront other;
  ASSERT_TRUE(other.Start());
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    ASSERT_FALSE(e2e::Visible(w));
    EXPECT_FALSE(MiddleHoldShows(w, other.Window)) << "nothing assigned yet";
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    HWND page = CurrentPage(sheet);
    SendMessageW(GetDlgItem(page, 1140), BM_CLICK, 0, 0);  // the holds' tree
    HWND tree = GetDlgItem(page, 1145);
    ASSERT_TRUE(IsWindowVisible(tree));
    HTREEITEM middle = TreeView_GetRoot(tree);
    for (int i = 0; i < 2 && middle; i++) middle = TreeView_GetNextSibling(tree, middle);
    HTREEITEM anywhere = middle ? TreeView_GetChild(tree, middle) : nullptr;
    ASSERT_TRUE(anywhere);
    ASSERT_TRUE(BringToFront(sheet));
    PostMessageW(page, WM_NEXTDLGCTL, (WPARAM)tree, TRUE);
    ASSERT_TRUE(HasFocus(tree));
    TreeView_Expand(tree, middle, TVE_EXPAND);
    ASSERT_TRUE(l.Answers());
    TreeView_SelectItem(tree, anywhere);
    ASSERT_EQ(anywhere, TreeView_GetSelection(tree));
    e2e::InjectKeys({VK_SPACE});
    HWND chooser = WaitDialog(l, L"Initial Page");
    ASSERT_TRUE(chooser) << "show mode asks for the page";
    PostMessageW(chooser, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(chooser));
    ASSERT_TRUE(l.Answers());
    e2e::CaptureAndKeep(sheet, L"clicks_hold_assigned.bmp");
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"00000001", SectionValue(folder, L"Action087", L"Flag"));
    ASSERT_FALSE(e2e::Visible(w));
    EXPECT_TRUE(MiddleHoldShows(w, other.Window)) << "the hold acts at once";
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  ASSERT_FALSE(e2e::Visible(w));
  EXPECT_TRUE(MiddleHoldShows(w, other.Window));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

const wchar_t kRunningOptions[] = L"Advanced Options for Already Running Program";
const wchar_t kAutoUnhook[] = L"Auto-unhook Settings";

TEST(DialogsE2E, AlreadyRunningAndAutoUnhookOptionsFromPropertiesAreReadBackByTheNextStart) {
  e2e::ProgramFolder folder(false);
  folder.SeedSettings(3, L"", {kNotes});
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"/n /s100:100");
    ASSERT_TRUE(w);
    ASSERT_TRUE(e2e::BecomesVisible(w));
    ChooseFirstCell(w);
    PostMessageW(w, WM_COMMAND, 40041, 0);
    HWND props = WaitDialog(l, L"Item Properties");
    ASSERT_TRUE(props);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(props, 1072)));
    PickRow(props, 1071, 2);  // Close
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(props, 1072)));
    PostMessageW(props, WM_COMMAND, MAKEWPARAM(1072, BN_CLICKED), (LPARAM)GetDlgItem(props, 1072));
    HWND running = WaitDialog(l, kRunningOptions);
    ASSERT_TRUE(running);
    EXPECT_EQ(2, ComboSelection(running, 1118));
    SendMessageW(GetDlgItem(running, 1119), BM_CLICK, 0, 0);  // terminate forcefully
    SendMessageW(GetDlgItem(running, 1121), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(running, 1036), WM_SETTEXT, 0, (LPARAM)L"C:\\windows\\regedit.exe");
    PostMessageW(running, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(running));
    PostMessageW(props, WM_COMMAND, MAKEWPARAM(1073, BN_CLICKED), (LPARAM)GetDlgItem(props, 1073));
    HWND unhook = WaitDialog(l, kAutoUnhook);
    ASSERT_TRUE(unhook);
    SendMessageW(GetDlgItem(unhook, 1126), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(unhook, 1127), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(unhook, 1089), WM_SETTEXT, 0, (LPARAM)L"250");
    PostMessageW(unhook, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(unhook));
    EXPECT_TRUE(SettingsHold(folder, L"DelayTime=250\r\n")) << "written when the dialog closes";
    PostMessageW(props, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(props));
    ASSERT_TRUE(l.Answers());
    // Program, Close, terminate, own processes off, unhook and resume on exit.
    EXPECT_TRUE(SettingsHold(folder, L"Type=018a0001\r\n")) << std::string(SettingsText(folder).begin(), SettingsText(folder).end());
    EXPECT_TRUE(SettingsHold(folder, L"TargetProgram=C:\\windows\\regedit.exe\r\n"));
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"/n /s100:100");
  ASSERT_TRUE(w);
  ASSERT_TRUE(e2e::BecomesVisible(w));
  ChooseFirstCell(w);
  PostMessageW(w, WM_COMMAND, 40041, 0);
  HWND props = WaitDialog(again, L"Item Properties");
  ASSERT_TRUE(props);
  EXPECT_EQ(2, ComboSelection(props, 1071));
  PostMessageW(props, WM_COMMAND, MAKEWPARAM(1072, BN_CLICKED), (LPARAM)GetDlgItem(props, 1072));
  HWND running = WaitDialog(again, kRunningOptions);
  ASSERT_TRUE(running);
  EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(running, 1119), BM_GETCHECK, 0, 0));
  EXPECT_EQ(L"C:\\windows\\regedit.exe", ItemText(running, 1036));
  PostMessageW(running, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(running));
  PostMessageW(props, WM_COMMAND, MAKEWPARAM(1073, BN_CLICKED), (LPARAM)GetDlgItem(props, 1073));
  HWND unhook = WaitDialog(again, kAutoUnhook);
  ASSERT_TRUE(unhook);
  EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(unhook, 1126), BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(unhook, 1127), BM_GETCHECK, 0, 0));
  EXPECT_EQ(L"250", ItemText(unhook, 1089));
  PostMessageW(unhook, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(unhook));
  PostMessageW(props, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(props));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

}  // namespace

namespace {

// Sets a list-view row's check box in the launcher's process.
bool SetRemoteCheck(const e2e::Launcher& l, HWND list, int row, bool checked) {
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, l.Info.dwProcessId);
  if (!process) return false;
  void* remote = VirtualAllocEx(process, nullptr, sizeof(LVITEMW), MEM_COMMIT, PAGE_READWRITE);
  LVITEMW item = {};
  item.stateMask = LVIS_STATEIMAGEMASK;
  item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  bool ok = remote && WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
            SendMessageW(list, LVM_SETITEMSTATE, row, (LPARAM)remote);
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return ok;
}

int RowCheck(HWND list, int row) {
  return (int)((SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF);
}

}  // namespace

// A start-up entry made on the Events page runs at the next start, although
// the sheet was closed with its Cancel (now Close) button.
TEST(DialogsE2E, EventsPageStartUpEntryRunsAtTheNextStart) {
  e2e::ProgramFolder folder(true);
  // No tray icon: start-up would wait for Wine's tray host.
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"boot", 0, 0)}, L"00b4e021", L"00000835");
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, 7, 0);
    HWND page = CurrentPage(sheet);
    ASSERT_TRUE(page);
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(1238, BN_CLICKED), (LPARAM)GetDlgItem(page, 1238));
    HWND editor = WaitDialog(l, L"Auto-start Items");
    ASSERT_TRUE(editor);
    EXPECT_EQ(1, SendDlgItemMessageW(editor, 1086, LVM_GETITEMCOUNT, 0, 0));  // the empty row
    // Add: the page chooser opens on the empty row; P1 takes its first button.
    PostMessageW(editor, WM_COMMAND, MAKEWPARAM(1090, BN_CLICKED), (LPARAM)GetDlgItem(editor, 1090));
    HWND chooser = GetDlgItem(editor, 1087);
    DWORD start = GetTickCount();
    while (!IsWindowVisible(chooser) && GetTickCount() - start < 5000) Sleep(20);
    ASSERT_TRUE(IsWindowVisible(chooser));
    SendMessageW(chooser, CB_SETCURSEL, 0, 0);
    SendMessageW(chooser, CB_SHOWDROPDOWN, FALSE, 0);
    start = GetTickCount();
    while (IsWindowVisible(chooser) && GetTickCount() - start < 5000) Sleep(20);
    EXPECT_EQ(2, SendDlgItemMessageW(editor, 1086, LVM_GETITEMCOUNT, 0, 0));
    SendMessageW(GetDlgItem(editor, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitGone(editor));
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ("", e2e::MarkNames(folder)) << "nothing ran yet";
    EXPECT_EQ(0, l.Quit());
  }
  EXPECT_EQ(L"1", SectionValue(folder, L"AutoBoot000", L"Count"));
  e2e::Launcher again;
  ASSERT_TRUE(again.StartReady(folder, L""));
  EXPECT_EQ(1u, e2e::WaitForMarks(folder, 1).size());
  EXPECT_EQ("boot", e2e::MarkNames(folder));
  EXPECT_EQ(0, again.Quit());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// The Plugins page loads the sample plug-in on OK; the next start loads it
// from what was written; unchecked, it is unloaded and stays so.
TEST(DialogsE2E, PluginsPageLoadsAndUnloadsTheSamplePlugin) {
  e2e::ProgramFolder folder(true);
  std::wstring plugins = folder.Dir.File(L"Plugins");
  CreateDirectoryW(plugins.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_good.dll").c_str(), (plugins + L"\\Sample.dll").c_str(), FALSE));
  std::wstring log = plugins + L"\\Sample.dll.log";
  folder.SeedSettings(1, L"", {}, L"00b4e021", L"00000835");
  auto events = [&](const char* prefix) {
    std::string bytes = ReadFileBytes(log);
    int n = 0;
    for (size_t at = bytes.find(std::string("event ") + prefix); at != std::string::npos;
         at = bytes.find(std::string("event ") + prefix, at + 1))
      n++;
    return n;
  };
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    // Round 0 starts without it, round 1 with it (written by round 0), round 2 without.
    EXPECT_EQ(round == 1 ? 1 : 0, events("2 0 ")) << "loaded as plug-in 0 at start";
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, 9, 0);
    HWND page = CurrentPage(sheet);
    HWND list = GetDlgItem(page, 1257);
    ASSERT_EQ(1, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    EXPECT_EQ(round == 1 ? 2 : 1, RowCheck(list, 0));
    EXPECT_EQ(round == 1, IsWindowEnabled(GetDlgItem(page, 1259)) != 0);
    if (round < 2) {
      ASSERT_TRUE(SetRemoteCheck(l, list, 0, round == 0));
    }
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    if (round == 0) {
      EXPECT_EQ(1, events("2 0 ")) << "loaded on OK";
    } else if (round == 1) {
      EXPECT_EQ(1, events("3 ")) << "unloaded on OK, once";
    }
    EXPECT_EQ(0, l.Quit());
    std::wstring stored = SectionValue(folder, L"Plugins", L"Plugin000");
    EXPECT_EQ(round == 0 ? L"Sample.dll" : L"", stored);
    DeleteFileW(log.c_str());
  }
}

// The launcher shown, its picture once it has settled.
static std::unique_ptr<Canvas> ShownPicture(HWND w, const wchar_t* bmpName) {
  SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 0), 0);
  EXPECT_TRUE(e2e::BecomesVisible(w));
  std::unique_ptr<Canvas> c = e2e::CaptureAndKeep(w, bmpName);
  SendMessageW(w, WMA_HIDELAUNCHER, 0, 0);
  EXPECT_TRUE(e2e::BecomesVisible(w, false));
  return c;
}

// A plug-in lends the caption heap text as its handler's last act (a tail
// call) and frees it when it leaves. Unloaded on the Plugins page, its
// caption goes with it: the window looks as it does without the plug-in.
TEST(DialogsE2E, ACaptionLentByAPluginUnloadedOnThePluginsPageGoesWithIt) {
  e2e::ProgramFolder folder(true);
  std::wstring plugins = folder.Dir.File(L"Plugins");
  CreateDirectoryW(plugins.c_str(), nullptr);
  // The caption shows its text (0x1000), not the page's name or tip (0x4,
  // 0x8): with those, hiding the window would put the caption back by itself.
  const wchar_t* display = L"00001831";
  folder.SeedSettings(1, L"", {}, L"00b4e021", display);
  std::unique_ptr<Canvas> plain;
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    plain = ShownPicture(w, L"caption_without_plugin.bmp");
    EXPECT_EQ(0, l.Quit());
  }
  ASSERT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_heapcaption.dll").c_str(), (plugins + L"\\Heap.dll").c_str(),
                        FALSE));
  folder.SeedSettings(1, L"\r\n[Plugins]\r\nCount=1\r\nPlugin000=Heap.dll\r\n", {}, L"00b4e021", display);
  e2e::Launcher l;
  HWND w = l.StartReady(folder, L"");
  ASSERT_TRUE(w);
  std::unique_ptr<Canvas> lent = ShownPicture(w, L"caption_lent_by_plugin.bmp");
  ASSERT_EQ(plain->Width, lent->Width);
  ASSERT_EQ(plain->Height, lent->Height);
  EXPECT_GT(e2e::DifferentPixels(*plain, *lent), 0) << "the plug-in's caption is shown";
  HWND sheet = OpenOptionsSheet(l, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, 9, 0);
  HWND list = GetDlgItem(CurrentPage(sheet), 1257);
  ASSERT_EQ(1, SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  ASSERT_TRUE(SetRemoteCheck(l, list, 0, false));
  PropSheet_PressButton(sheet, PSBTN_OK);
  ASSERT_TRUE(WaitGone(sheet));
  ASSERT_TRUE(l.Answers());
  // The caption is drawn again by a posted message, which a sent one overtakes.
  std::unique_ptr<Canvas> after;
  for (int tries = 0; tries < 30; tries++) {
    after = ShownPicture(w, L"caption_after_plugin_unloaded.bmp");
    if (e2e::DifferentPixels(*plain, *after) == 0) break;
    Sleep(100);
  }
  EXPECT_EQ(0, e2e::DifferentPixels(*plain, *after)) << "the caption still shows the plug-in's freed text";
  EXPECT_EQ(0, l.Quit());
}

// A plug-in item added through Register Item hears its defaults event with
// its place, and is saved as the plug-in's item.
TEST(DialogsE2E, RegisterItemAddsAPluginItemThatHearsItsDefaultsEvent) {
  e2e::ProgramFolder folder(false);
  std::wstring plugins = folder.Dir.File(L"Plugins");
  CreateDirectoryW(plugins.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(FixturePath(L"plugins\\Sample_good.dll").c_str(), (plugins + L"\\Sample.dll").c_str(), FALSE));
  std::wstring log = plugins + L"\\Sample.dll.log";
  folder.SeedSettings(1, L"\r\n[Plugins]\r\nCount=1\r\nPlugin000=Sample.dll\r\n", {kNotes});
  e2e::Launcher l;
  HWND w = l.StartReady(folder, L"/n /s100:100");
  ASSERT_TRUE(w);
  ASSERT_TRUE(e2e::BecomesVisible(w));
  ChooseFirstCell(w, 1);
  PostMessageW(w, WM_COMMAND, 40026, 0);
  HWND reg = WaitDialog(l, L"Register Item");
  ASSERT_TRUE(reg);
  SendMessageW(GetDlgItem(reg, 1034), BM_CLICK, 0, 0);
  // The plug-ins' items follow the built-in commands.
  HWND items = GetDlgItem(reg, 1038);
  int last = (int)SendMessageW(items, CB_GETCOUNT, 0, 0) - 1;
  ASSERT_GT(last, 0);
  wchar_t text[64] = {};
  SendMessageW(items, CB_GETLBTEXT, (WPARAM)last, (LPARAM)text);
  EXPECT_STREQ(L"Sample item", text);
  SendMessageW(items, CB_SETCURSEL, (WPARAM)last, 0);
  PostMessageW(reg, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitGone(reg));
  ASSERT_TRUE(l.Answers());
  // Page 0, index 1: ItemRef 0x10001.
  EXPECT_NE(std::string::npos, ReadFileBytes(log).find("event 5 65537 0\r\n")) << ReadFileBytes(log);
  EXPECT_TRUE(SettingsHold(folder, L"Type=00000005\r\nName=Sample item\r\nFile=Sample.dll\r\n"));
  EXPECT_EQ(0, l.Quit());
}

// The launcher's visible top-level window of that class, waiting for it.
HWND WaitOwnWindow(const e2e::Launcher& l, const wchar_t* cls, DWORD timeoutMs = 5000) {
  DWORD start = GetTickCount();
  do {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == l.Info.dwProcessId && IsWindowVisible(w)) return w;
    }
    Sleep(20);
  } while (GetTickCount() - start < timeoutMs);
  return nullptr;
}

struct VisibleSearch {
  DWORD Pid;
  HWND Except;
  int Others;
};
BOOL CALLBACK CountOtherVisible(HWND w, LPARAM lp) {
  VisibleSearch* v = (VisibleSearch*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == v->Pid && w != v->Except && IsWindowVisible(w)) v->Others++;
  return TRUE;
}
// Waits until that window is the launcher's only visible top-level window
// and the launcher has handled what came before.
bool WaitOnlyVisible(const e2e::Launcher& l, HWND only, DWORD timeoutMs = 15000) {
  DWORD start = GetTickCount();
  for (;;) {
    VisibleSearch v = {l.Info.dwProcessId, only, 0};
    EnumWindows(CountOtherVisible, (LPARAM)&v);
    if (!v.Others) break;
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
  Sleep(200);
  return l.Answers(timeoutMs);
}

// Shown again after the sheet, the launcher brings back its search window
// with the typed text selected, ready to be typed over.
TEST(DialogsE2E, TheSearchWindowComesBackWithItsTextSelected) {
  e2e::ProgramFolder folder(true);
  folder.SeedSettings(1, L"", {kNotes}, L"00b4e021", L"00000835");  // no tray icon
  e2e::Launcher l;
  HWND w = l.StartReady(folder, L"");
  ASSERT_TRUE(w);
  SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 0), 0);
  ASSERT_TRUE(e2e::BecomesVisible(w));
  PostMessageW(w, WM_COMMAND, 40007, 0);
  HWND search = WaitOwnWindow(l, L"VnSearchWndClass");
  ASSERT_TRUE(search);
  HWND edit = nullptr;
  for (HWND e = FindWindowExW(nullptr, nullptr, L"Edit", nullptr); e && !edit; e = FindWindowExW(nullptr, e, L"Edit", nullptr))
    if (GetWindow(e, GW_OWNER) == search) edit = e;
  ASSERT_TRUE(edit);
  SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)L"note");
  SendMessageW(edit, EM_SETSEL, 4, 4);
  wchar_t typed[16] = {};
  SendMessageW(edit, WM_GETTEXT, 16, (LPARAM)typed);
  ASSERT_STREQ(L"note", typed);
  ASSERT_EQ(MAKELRESULT(4, 4), SendMessageW(edit, EM_GETSEL, 0, 0));
  HWND sheet = OpenOptionsSheet(l, w);
  ASSERT_TRUE(sheet);
  SendMessageW(w, WMA_HIDELAUNCHER, 0, 0);
  EXPECT_FALSE(IsWindowVisible(search));
  // Wine without a window manager takes up to 2 s to hide each window and
  // tells of it late: left to finish, or its late word of the edit's hide
  // takes the front from the edit shown again.
  ASSERT_TRUE(WaitOnlyVisible(l, sheet));
  PropSheet_PressButton(sheet, PSBTN_OK);
  ASSERT_TRUE(WaitGone(sheet));
  ASSERT_TRUE(l.Answers());
  // Shown again once the sheet has gone, which a busy machine may delay.
  EXPECT_TRUE(e2e::BecomesVisible(w));
  EXPECT_TRUE(e2e::BecomesVisible(search));
  EXPECT_TRUE(e2e::BecomesVisible(edit));
  for (int i = 0; i < 100 && GetForegroundWindow() != edit; i++) Sleep(20);
  // ... and keeps the front while the showing settles: the launcher window
  // must not take the typing away from it.
  HWND front = GetForegroundWindow();
  for (DWORD start = GetTickCount(); front == edit && GetTickCount() - start < 1500; Sleep(5))
    front = GetForegroundWindow();
  wchar_t frontClass[64] = {};
  GetClassNameW(front, frontClass, 64);
  EXPECT_EQ(edit, front) << "in front: " << testing::PrintToString(std::wstring(frontClass))
                         << (front == w ? " (the launcher)" : "");
  EXPECT_EQ(MAKELRESULT(0, 4), SendMessageW(edit, EM_GETSEL, 0, 0));
  EXPECT_EQ(0, l.Quit());
}

bool Topmost(HWND w) { return (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

struct TipSearch {
  HWND Owner, Tip;
};
BOOL CALLBACK FindOwnedTip(HWND w, LPARAM lp) {
  TipSearch* t = (TipSearch*)lp;
  wchar_t cls[64] = {};
  GetClassNameW(w, cls, 64);
  if (!_wcsicmp(cls, TOOLTIPS_CLASSW) && GetWindow(w, GW_OWNER) == t->Owner) {
    t->Tip = w;
    return FALSE;
  }
  return TRUE;
}
// The launcher's tooltip window, made when the mouse first comes over the
// launcher: 1 when it draws balloons, 0 when not, -1 when there is none.
int BalloonTips(HWND w) {
  SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  TipSearch t = {w, nullptr};
  EnumWindows(FindOwnedTip, (LPARAM)&t);
  if (!t.Tip) return -1;
  return (GetWindowLongPtrW(t.Tip, GWL_STYLE) & TTS_BALLOON) ? 1 : 0;
}

// Within the shadow margins of the work area's top-left corner.
bool AtTopLeft(HWND w) {
  RECT r, work;
  GetWindowRect(w, &r);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return r.left >= work.left - 40 && r.left <= work.left + 40 && r.top >= work.top - 40 && r.top <= work.top + 40;
}

// Lines of the recorder's record.txt, waited for (up to 15 s).
std::vector<std::wstring> RecorderLines(const std::wstring& file, size_t count) {
  std::vector<std::wstring> lines;
  for (int i = 0; i < 750; ++i) {
    lines.clear();
    std::string bytes = ReadFileBytes(file);
    size_t at = 0, end;
    while ((end = bytes.find('\n', at)) != std::string::npos) {
      std::wstring w(bytes.begin() + at, bytes.begin() + end);  // ASCII paths
      lines.push_back(w);
      at = end + 1;
    }
    if (lines.size() >= count) break;
    Sleep(20);
  }
  return lines;
}

const int kFoldersPage = 5, kMenusPage = 6, kDisplayPage = 10;

TEST(DialogsE2E, FoldersMenusAndDisplayPagesSetTheFileManagerColumnsAndStandbyForThisAndTheNextStart) {
  e2e::ProgramFolder folder(true);
  std::wstring recorder = folder.Dir.File(L"vnrecorder.exe");
  ASSERT_TRUE(CopyFileW(BuildFile(L"vnrecorder.exe").c_str(), recorder.c_str(), FALSE));
  std::wstring record = folder.Dir.File(L"record.txt");
  std::wstring sub = folder.Dir.File(L"Sub");
  CreateDirectoryW(sub.c_str(), nullptr);
  folder.SeedSettings(1, L"", {L"Type=00000003\r\nName=Sub\r\nFile=" + sub +
                               L"\r\nParameter=\r\nDirectory=\r\nWindowStat=1\r\nFlag=00000020\r\nTip=\r\n"
                               L"Keyboard=0000\r\nViewMode1Pos=0,0\r\nViewMode2Pos=0,0\r\n"},
                      L"00b4e021", L"000000b5");  // always on top
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    EXPECT_TRUE(Topmost(w));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(0, BalloonTips(w));
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, kFoldersPage, 0);
    HWND page = CurrentPage(sheet);
    SendMessageW(GetDlgItem(page, 1217), BM_CLICK, 0, 0);
    std::wstring quoted = L"\"" + recorder + L"\"";
    SendMessageW(GetDlgItem(page, 1218), WM_SETTEXT, 0, (LPARAM)quoted.c_str());
    SendMessageW(GetDlgItem(page, 1220), WM_SETTEXT, 0, (LPARAM)L"/filer");
    SendMessageW(sheet, PSM_SETCURSEL, kMenusPage, 0);
    SendMessageW(GetDlgItem(CurrentPage(sheet), 1224), WM_SETTEXT, 0, (LPARAM)L"3");
    // Not on top, and always shown at the top left of the screen.
    SendMessageW(sheet, PSM_SETCURSEL, kDisplayPage, 0);
    page = CurrentPage(sheet);
    SendMessageW(GetDlgItem(page, 1266), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(page, 1268), BM_CLICK, 0, 0);
    PickRow(page, 1270, 0);
    SendMessageW(GetDlgItem(page, 1276), BM_CLICK, 0, 0);
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(recorder, General(folder, L"FilerPath"));
    EXPECT_EQ(L"/filer", General(folder, L"FilerParam"));
    EXPECT_EQ(L"3", SectionValue(folder, L"SubMenu", L"Columns"));
    EXPECT_EQ(L"00000001", General(folder, L"StandbyPosition"));
    EXPECT_TRUE(e2e::BecomesVisible(w));
    EXPECT_TRUE(AtTopLeft(w));
    EXPECT_FALSE(Topmost(w));
    EXPECT_EQ(1, BalloonTips(w));  // the tooltip window was made again
    // The folder button now opens in the file manager.
    PostMessageW(w, WMA_EXECUTE, 0, 0);
    std::vector<std::wstring> lines = RecorderLines(record, 1);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"/filer \"" + sub + L"\"")) << lines[0];
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  EXPECT_TRUE(e2e::BecomesVisible(w));
  EXPECT_TRUE(AtTopLeft(w));
  EXPECT_FALSE(Topmost(w));
  EXPECT_EQ(1, BalloonTips(w));
  PostMessageW(w, WMA_EXECUTE, 0, 0);
  std::vector<std::wstring> lines = RecorderLines(record, 2);
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::wstring::npos, lines[1].find(L"/filer \"" + sub + L"\"")) << lines[1];
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, kFoldersPage, 0);
  HWND page = CurrentPage(sheet);
  EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(page, 1217), BM_GETCHECK, 0, 0));
  EXPECT_EQ(recorder, ItemText(page, 1218));
  SendMessageW(sheet, PSM_SETCURSEL, kMenusPage, 0);
  EXPECT_EQ(L"3", ItemText(CurrentPage(sheet), 1224));
  SendMessageW(sheet, PSM_SETCURSEL, kDisplayPage, 0);
  page = CurrentPage(sheet);
  EXPECT_EQ(BST_UNCHECKED, SendMessageW(GetDlgItem(page, 1266), BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, SendMessageW(GetDlgItem(page, 1268), BM_GETCHECK, 0, 0));
  EXPECT_EQ(0, ComboSelection(page, 1270));
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ(0, again.Quit());
}


// The text of a file of the data folder (UTF-16 with BOM).
std::wstring DataText(const e2e::ProgramFolder& folder, const wchar_t* name) {
  std::string bytes = ReadFileBytes(DataFile(folder, name));
  if (bytes.size() < 2) return L"";
  return std::wstring((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
}

// The launcher's window size once it has settled after a design change.
SIZE SettledSize(const e2e::Launcher& l, HWND w) {
  l.Answers();
  RECT r = e2e::WindowRect(w);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

const int kDesign2Page = 13;

TEST(DialogsE2E, DesignPagePreviewsInTheLauncherAndTheNextStartKeepsWhatOkStored) {
  e2e::ProgramFolder folder(true);
  SIZE stored = {};
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    SIZE before = SettledSize(l, w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, kDesign2Page, 0);
    HWND page = CurrentPage(sheet);
    ASSERT_TRUE(page);
    // The design page keeps the launcher shown beside the sheet.
    ASSERT_TRUE(e2e::BecomesVisible(w));
    std::wstring width = ItemText(page, 1332);
    int wider = _wtoi(width.c_str()) + 30;
    SendMessageW(GetDlgItem(page, 1332), WM_SETTEXT, 0, (LPARAM)std::to_wstring(wider).c_str());
    SIZE preview = SettledSize(l, w);
    EXPECT_GT(preview.cx, before.cx);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    ASSERT_TRUE(WaitGone(sheet));
    SIZE cancelled = SettledSize(l, w);
    EXPECT_EQ(before.cx, cancelled.cx);
    EXPECT_EQ(before.cy, cancelled.cy);

    // The same change with OK, and the tab width typed beyond its range.
    sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, kDesign2Page, 0);
    page = CurrentPage(sheet);
    SendMessageW(GetDlgItem(page, 1332), WM_SETTEXT, 0, (LPARAM)std::to_wstring(wider).c_str());
    SendMessageW(GetDlgItem(page, 1324), WM_SETTEXT, 0, (LPARAM)L"600");
    EXPECT_EQ(L"500", ItemText(page, 1324));
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    stored = SettledSize(l, w);
    EXPECT_GT(stored.cx, before.cx);
    std::wstring design = DataText(folder, L"Design.ini");
    EXPECT_NE(std::wstring::npos, design.find(L"\r\nButtonSizeX=" + std::to_wstring(wider) + L"\r\n"));
    EXPECT_NE(std::wstring::npos, design.find(L"\r\nTabSizeX=500\r\n"));
    EXPECT_EQ(0, l.Quit());
  }
  // Started again from what it wrote: the page and the window show it.
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, kDesign2Page, 0);
  EXPECT_EQ(L"500", ItemText(CurrentPage(sheet), 1324));
  ASSERT_TRUE(e2e::BecomesVisible(w));
  SIZE shown = SettledSize(again, w);
  EXPECT_EQ(stored.cx, shown.cx);
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ(0, again.Quit());
}


const int kSkinsPage = 11, kPagesPage = 14;

std::wstring ListRowText(HWND list, int row) {
  wchar_t text[300] = {};
  if (SendMessageW(list, LB_GETTEXTLEN, (WPARAM)row, 0) < 300) SendMessageW(list, LB_GETTEXT, (WPARAM)row, (LPARAM)text);
  return text;
}

// [Skin] Name of the written design.
std::wstring DesignSkinName(const e2e::ProgramFolder& folder) {
  std::string bytes = ReadFileBytes(DataFile(folder, L"Design.ini"));
  if (bytes.size() < 2) return L"(no file)";
  std::wstring text((const wchar_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  size_t at = text.find(L"[Skin]\r\n");
  if (at == std::wstring::npos) return L"(none)";
  at = text.find(L"\r\nName=", at);
  if (at == std::wstring::npos) return L"(none)";
  at += 7;
  return text.substr(at, text.find(L"\r\n", at) - at);
}

SIZE WindowSize(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

TEST(DialogsE2E, SkinPickedOnTheSkinsPageIsShownAtOnceUndoneByCancelAndKeptByOk) {
  e2e::ProgramFolder folder(true);
  CopyTree(BuildFile(L"Skins"), folder.Dir.File(L"Skins"));
  SIZE classic;
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    std::string settings = ReadFileBytes(DataFile(folder, L"Vantrel.ini"));
    std::string design = ReadFileBytes(DataFile(folder, L"Design.ini"));
    ASSERT_FALSE(design.empty());

    // The skins menu command opens the page with the launcher beside the sheet.
    PostMessageW(w, WM_COMMAND, 40018, 0);
    sheet = WaitDialog(l, kSheet);
    ASSERT_TRUE(sheet);
    HWND page = CurrentPage(sheet);
    EXPECT_EQ(kSkinsPage, PropSheet_HwndToIndex(sheet, page));
    HWND list = GetDlgItem(page, 1285);
    ASSERT_EQ(3, (int)SendMessageW(list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(L"Classic", ListRowText(list, 0));
    EXPECT_EQ(0, (int)SendMessageW(list, LB_GETCURSEL, 0, 0));
    EXPECT_TRUE(e2e::BecomesVisible(w));
    classic = WindowSize(w);
    // Live: the launcher takes the skin's size while the sheet is open.
    PickRow(page, 1285, 1, true);
    ASSERT_TRUE(l.Answers());
    EXPECT_NE(L"", ItemText(page, 1286));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1287)));
    SIZE skinned = WindowSize(w);
    EXPECT_TRUE(skinned.cx != classic.cx || skinned.cy != classic.cy);
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(settings, ReadFileBytes(DataFile(folder, L"Vantrel.ini")));
    EXPECT_EQ(design, ReadFileBytes(DataFile(folder, L"Design.ini")));
    SIZE back = WindowSize(w);
    EXPECT_EQ(classic.cx, back.cx);
    EXPECT_EQ(classic.cy, back.cy);

    // Picked again and kept with OK.
    PostMessageW(w, WM_COMMAND, 40018, 0);
    sheet = WaitDialog(l, kSheet);
    ASSERT_TRUE(sheet);
    PickRow(CurrentPage(sheet), 1285, 1, true);
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"\\Basalt", DesignSkinName(folder));
    EXPECT_EQ(0, l.Quit());
  }
  // Started again from what it wrote: the skin is on and selected.
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  PostMessageW(w, WM_COMMAND, 40018, 0);
  HWND sheet = WaitDialog(again, kSheet);
  ASSERT_TRUE(sheet);
  HWND page = CurrentPage(sheet);
  EXPECT_EQ(1, (int)SendMessageW(GetDlgItem(page, 1285), LB_GETCURSEL, 0, 0));
  EXPECT_NE(L"", ItemText(page, 1286));
  EXPECT_TRUE(e2e::BecomesVisible(w));
  SIZE skinned = WindowSize(w);
  EXPECT_TRUE(skinned.cx != classic.cx || skinned.cy != classic.cy);
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ(L"\\Basalt", DesignSkinName(folder));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

// Every file below the data folder with its bytes, by its name there.
std::map<std::wstring, std::string> DataFiles(const e2e::ProgramFolder& folder) {
  std::map<std::wstring, std::string> files;
  for (const std::wstring& f : ListFiles(folder.Dir.Path))
    if (f.rfind(L"Data\\", 0) == 0) files[f.substr(f.find_last_of(L'\\') + 1)] = ReadFileBytes(folder.Dir.File(f.c_str()));
  return files;
}

// A wider button on Design 2 (an edit of the classic look's design), then a
// skin and the classic look again on the Skins page: the edit is still
// there. Cancel puts every data file back byte for byte; OK keeps the edit,
// which the next start shows.
TEST(DialogsE2E, ADesignEditOutlivesASkinAndBackAndCancelPutsEveryFileBack) {
  e2e::ProgramFolder folder(true);
  CopyTree(BuildFile(L"Skins"), folder.Dir.File(L"Skins"));
  int wider = 0;
  SIZE stored = {};
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    std::map<std::wstring, std::string> files = DataFiles(folder);
    // No design file of the classic look's own yet: leaving it writes one.
    ASSERT_EQ(1u, files.count(L"Design.ini"));
    ASSERT_EQ(0u, files.count(L"Classic.vsd"));
    for (bool ok : {false, true}) {
      SCOPED_TRACE(ok ? "OK" : "Cancel");
      sheet = OpenOptionsSheet(l, w);
      ASSERT_TRUE(sheet);
      SendMessageW(sheet, PSM_SETCURSEL, kDesign2Page, 0);
      HWND design = CurrentPage(sheet);
      ASSERT_TRUE(e2e::BecomesVisible(w));
      SIZE before = SettledSize(l, w);
      wider = _wtoi(ItemText(design, 1332).c_str()) + 30;
      SendMessageW(GetDlgItem(design, 1332), WM_SETTEXT, 0, (LPARAM)std::to_wstring(wider).c_str());
      SIZE edited = SettledSize(l, w);
      ASSERT_GT(edited.cx, before.cx);
      SendMessageW(sheet, PSM_SETCURSEL, kSkinsPage, 0);
      HWND skins = CurrentPage(sheet);
      PickRow(skins, 1285, 1, true);
      ASSERT_TRUE(l.Answers());
      EXPECT_NE(edited.cx, SettledSize(l, w).cx) << "the skin is shown";
      PickRow(skins, 1285, 0, true);
      ASSERT_TRUE(l.Answers());
      SendMessageW(sheet, PSM_SETCURSEL, kDesign2Page, 0);
      EXPECT_EQ(std::to_wstring(wider), ItemText(CurrentPage(sheet), 1332));
      EXPECT_EQ(edited.cx, SettledSize(l, w).cx);
      e2e::CaptureAndKeep(sheet, ok ? L"skins_edit_back_ok.bmp" : L"skins_edit_back.bmp");
      PropSheet_PressButton(sheet, ok ? PSBTN_OK : PSBTN_CANCEL);
      ASSERT_TRUE(WaitGone(sheet));
      ASSERT_TRUE(l.Answers());
      if (!ok) {
        EXPECT_TRUE(DataFiles(folder) == files) << "every data file as before the sheet";
        EXPECT_EQ(before.cx, SettledSize(l, w).cx);
      }
    }
    stored = SettledSize(l, w);
    EXPECT_NE(std::wstring::npos, DataText(folder, L"Design.ini").find(L"\r\nButtonSizeX=" + std::to_wstring(wider) + L"\r\n"));
    EXPECT_NE(std::wstring::npos, DataText(folder, L"Classic.vsd").find(L"\r\nButtonSizeX=" + std::to_wstring(wider) + L"\r\n"));
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, kDesign2Page, 0);
  EXPECT_EQ(std::to_wstring(wider), ItemText(CurrentPage(sheet), 1332));
  ASSERT_TRUE(e2e::BecomesVisible(w));
  EXPECT_EQ(stored.cx, SettledSize(again, w).cx);
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

const int kDesign1Page = 12;

// The Pages page's button design (dialog 155 classic, 154 with a skin)
// opened as the user opens it: whether its text colour is enabled; a
// picture of it is kept.
bool DesignDialogTextEnabled(const e2e::Launcher& l, HWND sheet, bool skinDialog, const wchar_t* shot) {
  SendMessageW(sheet, PSM_SETCURSEL, kPagesPage, 0);
  HWND page = CurrentPage(sheet);
  PostMessageW(page, WM_COMMAND, MAKEWPARAM(1354, BN_CLICKED), (LPARAM)GetDlgItem(page, 1354));
  HWND dialog = WaitDialog(l, L"Button Design");
  EXPECT_TRUE(dialog);
  if (!dialog) return false;
  EXPECT_EQ(skinDialog, GetDlgItem(dialog, 1381) != nullptr) << "the pattern of a skin's design";
  EXPECT_EQ(!skinDialog, GetDlgItem(dialog, 1383) != nullptr) << "the gradient list of the classic look";
  bool text = IsWindowEnabled(GetDlgItem(dialog, 1307)) != FALSE;
  EXPECT_EQ(text, IsWindowEnabled(GetDlgItem(dialog, 1305)) != FALSE);
  EXPECT_EQ(text, IsWindowEnabled(GetDlgItem(dialog, 1311)) != FALSE);
  e2e::CaptureAndKeep(dialog, shot);
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitGone(dialog));
  return text;
}

// The caption mode chosen on Design 1 decides the text colours of the tab
// and button designs too, with the classic look and with a skin, in this
// start and in the next from what it wrote.
TEST(DialogsE2E, DesignDialogsTextColoursFollowTheCaptionMode) {
  e2e::ProgramFolder folder(true);
  CopyTree(BuildFile(L"Skins"), folder.Dir.File(L"Skins"));
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(DesignDialogTextEnabled(l, sheet, false, L"design155_caption.bmp")) << "a caption by default";
    SendMessageW(sheet, PSM_SETCURSEL, kDesign1Page, 0);
    PickRow(CurrentPage(sheet), 1318, 0);  // no caption
    EXPECT_FALSE(DesignDialogTextEnabled(l, sheet, false, L"design155_nocaption.bmp"));
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(0u, wcstoul(General(folder, L"DispOption").c_str(), nullptr, 16) & 0x100C);
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(DesignDialogTextEnabled(again, sheet, false, L"design155_nocaption_again.bmp"));
  SendMessageW(sheet, PSM_SETCURSEL, kSkinsPage, 0);
  PickRow(CurrentPage(sheet), 1285, 1, true);
  ASSERT_TRUE(again.Answers());
  EXPECT_FALSE(DesignDialogTextEnabled(again, sheet, true, L"design154_nocaption.bmp"));
  SendMessageW(sheet, PSM_SETCURSEL, kDesign1Page, 0);
  HWND design1 = CurrentPage(sheet);
  bool captionAllowed = IsWindowEnabled(GetDlgItem(design1, 1318)) != FALSE;
  PickRow(design1, 1318, 1);
  EXPECT_EQ(captionAllowed, DesignDialogTextEnabled(again, sheet, true, L"design154_caption.bmp"))
      << "a skin that draws no caption keeps them off";
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

TEST(DialogsE2E, PagesPageRenameAndScrollFlagsAreKeptAfterTheNextStart) {
  e2e::ProgramFolder folder(true);
  folder.SeedSettings(3);
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"");
    ASSERT_TRUE(w);
    HWND sheet = OpenOptionsSheet(l, w);
    ASSERT_TRUE(sheet);
    SendMessageW(sheet, PSM_SETCURSEL, kPagesPage, 0);
    HWND page = CurrentPage(sheet);
    EXPECT_EQ(L"1", ItemText(page, 1165));
    // To the second page, renamed, both flags on.
    SendMessageW(GetDlgItem(page, 1165), WM_SETTEXT, 0, (LPARAM)L"2");
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"P2", ItemText(page, 1380));
    SendMessageW(GetDlgItem(page, 1380), WM_SETTEXT, 0, (LPARAM)L"Renamed");
    SendMessageW(GetDlgItem(page, 1345), BM_CLICK, 0, 0);
    SendMessageW(GetDlgItem(page, 1346), BM_CLICK, 0, 0);
    PropSheet_PressButton(sheet, PSBTN_OK);
    ASSERT_TRUE(WaitGone(sheet));
    ASSERT_TRUE(l.Answers());
    EXPECT_EQ(L"Renamed", SectionValue(folder, L"Page001", L"Name"));
    EXPECT_EQ(L"00000003", SectionValue(folder, L"Page001", L"Flag"));
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"");
  ASSERT_TRUE(w);
  HWND sheet = OpenOptionsSheet(again, w);
  ASSERT_TRUE(sheet);
  SendMessageW(sheet, PSM_SETCURSEL, kPagesPage, 0);
  HWND page = CurrentPage(sheet);
  // The page left current last is the one edited.
  EXPECT_EQ(L"2", ItemText(page, 1165));
  EXPECT_EQ(L"Renamed", ItemText(page, 1380));
  EXPECT_EQ(BST_CHECKED, (int)SendMessageW(GetDlgItem(page, 1345), BM_GETCHECK, 0, 0));
  EXPECT_EQ(BST_CHECKED, (int)SendMessageW(GetDlgItem(page, 1346), BM_GETCHECK, 0, 0));
  PropSheet_PressButton(sheet, PSBTN_CANCEL);
  ASSERT_TRUE(WaitGone(sheet));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

// Change Icon in a button's properties: the icon file chosen in Icon Settings
// is saved with the button, and the next start shows it in the dialog.
TEST(DialogsE2E, IconSettingsFromPropertiesStoresTheIconFile) {
  e2e::ProgramFolder folder(false);
  folder.SeedSettings(3, L"", {kNotes});
  const std::wstring shell32 = L"C:\\windows\\system32\\shell32.dll";
  {
    e2e::Launcher l;
    HWND w = l.StartReady(folder, L"/n /s100:100");
    ASSERT_TRUE(w);
    ASSERT_TRUE(e2e::BecomesVisible(w));
    ChooseFirstCell(w);
    PostMessageW(w, WM_COMMAND, 40041, 0);
    HWND props = WaitDialog(l, L"Item Properties");
    ASSERT_TRUE(props);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(props, 1083)));
    PostMessageW(props, WM_COMMAND, 1083, 0);
    HWND icons = WaitDialog(l, L"Icon Settings");
    ASSERT_TRUE(icons);
    EXPECT_EQ(L"C:\\windows\\notepad.exe", ItemText(icons, 1101));
    // A new file selects its first icon.
    SendMessageW(GetDlgItem(icons, 1101), WM_SETTEXT, 0, (LPARAM)shell32.c_str());
    EXPECT_GT(SendMessageW(GetDlgItem(icons, 1094), LVM_GETITEMCOUNT, 0, 0), 10);
    PostMessageW(icons, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(icons));
    PostMessageW(props, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitGone(props));
    ASSERT_TRUE(l.Answers());
    EXPECT_TRUE(SettingsHold(folder, L"IconFile=" + shell32 + L"\r\nIconIndex=0\r\n"));
    EXPECT_EQ(0, l.Quit());
  }
  e2e::Launcher again;
  HWND w = again.StartReady(folder, L"/n /s100:100");
  ASSERT_TRUE(w);
  ASSERT_TRUE(e2e::BecomesVisible(w));
  ChooseFirstCell(w);
  PostMessageW(w, WM_COMMAND, 40041, 0);
  HWND props = WaitDialog(again, L"Item Properties");
  ASSERT_TRUE(props);
  PostMessageW(props, WM_COMMAND, 1083, 0);
  HWND icons = WaitDialog(again, L"Icon Settings");
  ASSERT_TRUE(icons);
  EXPECT_EQ(shell32, ItemText(icons, 1101));
  PostMessageW(icons, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(icons));
  PostMessageW(props, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitGone(props));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, again.Quit());
}

