// The real Vantrel.exe's window as a user meets it: circles drawn with the
// mouse, the hover highlight and tooltips of its buttons, the menu key,
// hiding by a key, and the system buttons in the classic look and a skin.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/launcher_fixture.h"
#include "e2e/screen_capture.h"
#include "hooklib/vnhook.h"
#include "support/skin_files.h"
#include "support/test_support.h"

namespace {

using namespace e2e;

// Low-level mouse hook on its own thread; no auto-hide.
const wchar_t kHookOption1[] = L"00100021";

// Mouse moves to each point in turn, as a device would send them.
void InjectPath(const std::vector<POINT>& path) {
  for (const POINT& p : path) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = AbsoluteX(p.x);
    in.mi.dy = AbsoluteY(p.y);
    SendInput(1, &in, sizeof in);
    Sleep(20);
  }
}

// Strokes along a diamond round c, corner to corner in small steps, starting
// at its left corner: clockwise on the screen (left, top, right, bottom) or
// the other way round.
std::vector<POINT> Circle(POINT c, int radius, bool clockwise, int strokes) {
  const POINT cw[4] = {{c.x - radius, c.y}, {c.x, c.y - radius}, {c.x + radius, c.y}, {c.x, c.y + radius}};
  std::vector<POINT> path = {cw[0]};
  for (int s = 0; s < strokes; ++s) {
    int from = clockwise ? s % 4 : (4 - s % 4) % 4;
    int to = clockwise ? (from + 1) % 4 : (from + 3) % 4;
    for (int k = 1; k <= 4; ++k)
      path.push_back(POINT{cw[from].x + (cw[to].x - cw[from].x) * k / 4, cw[from].y + (cw[to].y - cw[from].y) * k / 4});
  }
  return path;
}

std::wstring CircleSection(int detector, int page, int button) {
  return L"\r\n[Circle" + std::to_wstring(detector) + L"]\r\nFlag=1\r\nNumber=7\r\nMaximum=500\r\nMinimum=5\r\nPage=" +
         std::to_wstring(page) + L"\r\nButton=" + std::to_wstring(button) + L"\r\n";
}

TEST(WindowE2E, CirclesLaunchTheirButtonAndShowTheLauncher) {
  ProgramFolder folder(true);
  // Circle 1 (counter-clockwise) runs page 0's button; circle 0
  // (clockwise) shows the launcher at the show point (DispPosition bit 11).
  folder.SeedSettings(1,
                      L"DispPosition=00000800\r\nShowPosX=150\r\nShowPosY=120\r\n" + CircleSection(0, 0xFFFF, 0) +
                          CircleSection(1, 0, 0),
                      {folder.MarkerButton(L"hit", 0, 0)}, kHookOption1);
  Launcher l;
  HWND w = l.StartReady(folder, L"");
  ASSERT_NE(nullptr, w);
  ASSERT_FALSE(Visible(w));

  InjectPath(Circle(POINT{600, 400}, 40, false, 10));
  EXPECT_EQ(1u, WaitForMarks(folder, 1).size());
  EXPECT_EQ("hit", MarkNames(folder));
  EXPECT_FALSE(Visible(w));

  InjectPath(Circle(POINT{600, 400}, 40, true, 10));
  ASSERT_TRUE(BecomesVisible(w));
  RECT r = WindowRect(w);
  EXPECT_EQ(150, r.left);
  EXPECT_EQ(120, r.top);
  Sleep(300);
  EXPECT_EQ("hit", MarkNames(folder)) << "the show circle launched nothing";
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  EXPECT_EQ(0, l.Quit());
}

// The screen's pixels in r.
std::vector<COLORREF> Grab(RECT r) {
  int w = r.right - r.left, h = r.bottom - r.top;
  std::vector<COLORREF> px((size_t)w * h);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(dc, bmp);
  BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(size_t)y * w + x] = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return px;
}

int Differing(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

struct TipFind {
  DWORD Pid;
  HWND Tip;
};

BOOL CALLBACK FindShownTip(HWND w, LPARAM lp) {
  TipFind* f = (TipFind*)lp;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  wchar_t cls[32];
  if (pid == f->Pid && IsWindowVisible(w) && GetClassNameW(w, cls, 32) && !lstrcmpiW(cls, L"tooltips_class32")) {
    f->Tip = w;
    return FALSE;
  }
  return TRUE;
}

// The text of the launcher's tooltip once it shows text, waiting up to 5 s;
// "" when none showed.
std::wstring ShownTipText(const Launcher& l, const std::wstring& unlike = L"") {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 5000) {
    TipFind f = {l.Info.dwProcessId, nullptr};
    EnumWindows(FindShownTip, (LPARAM)&f);
    // Another process's window answers WM_GETTEXT with what it shows;
    // GetWindowText would give only its title.
    wchar_t text[128] = L"";
    DWORD_PTR got = 0;
    if (f.Tip && SendMessageTimeoutW(f.Tip, WM_GETTEXT, 128, (LPARAM)text, SMTO_ABORTIFHUNG, 1000, &got) && got > 0 &&
        text != unlike)
      return text;
    Sleep(50);
  }
  return L"";
}

TEST(WindowE2E, HoveredButtonIsHighlightedAndShowsItsTip) {
  ProgramFolder folder(false);
  // Every cell of the 7 x 3 grid holds a button named after its place, with
  // a tip of its own.
  std::vector<std::wstring> buttons;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 7; ++column) {
      std::wstring name = L"r" + std::to_wstring(row) + L"c" + std::to_wstring(column);
      buttons.push_back(folder.MarkerButton(name.c_str(), row, column) + L"Tip=Starts " + name + L"\r\n");
    }
  }
  folder.SeedSettings(1, L"", buttons);
  ASSERT_TRUE(MovePointer(900, 700));
  Launcher l;
  HWND w = l.StartReady(folder, L"/n");
  ASSERT_NE(nullptr, w);
  ASSERT_TRUE(BecomesVisible(w));
  RECT r = WindowRect(w);
  ASSERT_LT(r.right, 900);
  ASSERT_LT(r.bottom, 700);
  POINT mid = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // Left of the middle: the middle cell's face beside its icon, above where
  // the tooltip opens.
  RECT probe = {mid.x - 25, mid.y - 4, mid.x - 17, mid.y + 12};
  Sleep(300);
  std::vector<COLORREF> plain = Grab(probe);
  // The common controls come with the first tip, not with the start.
  EXPECT_FALSE(HasModule(l.Info.hProcess, L"comctl32.dll"));

  // The middle of the window lies on the middle cell.
  ASSERT_TRUE(MovePointer(mid.x, mid.y));
  EXPECT_EQ(L"Starts r1c3", ShownTipText(l));
  EXPECT_TRUE(HasModule(l.Info.hProcess, L"comctl32.dll"));
  std::vector<COLORREF> hovered = Grab(probe);
  EXPECT_GT(Differing(plain, hovered), (int)plain.size() / 2) << "no hover highlight on the screen";

  // The next cell: its own tip, and the highlight leaves the first.
  ASSERT_TRUE(MovePointer(mid.x + 62, mid.y));
  EXPECT_EQ(L"Starts r1c4", ShownTipText(l, L"Starts r1c3"));
  EXPECT_EQ(0, Differing(plain, Grab(probe)));
  EXPECT_EQ("", MarkNames(folder));
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// Start-up pushes the hidden window's picture after its hooks. Shown at
// start (by its settings or switches) or later on request, the window comes
// up with its picture, not empty (black).
TEST(WindowE2E, TheWindowComesUpWithItsPictureShownAtStartOrLater) {
  struct Case {
    const wchar_t* Args;
    const wchar_t* Option1;  // kHookOption1: hidden at start
    bool ShowLater;
    bool Hooks;
  } cases[] = {{L"/n", L"00b4e021", false, false},
               {L"/n /s100:100", L"00b4e021", false, false},
               {L"", kHookOption1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.Args)));
    ProgramFolder folder(c.Hooks);
    folder.SeedSettings(1, L"", {folder.MarkerButton(L"a", 0, 0)}, c.Option1);
    Launcher l;
    HWND w = l.StartReady(folder, c.Args);
    ASSERT_NE(nullptr, w);
    if (c.ShowLater) {
      ASSERT_FALSE(Visible(w));
      SendMessageW(w, WMA_SHOWLAUNCHER, MAKEWPARAM(0x205, 0), 0);
    }
    ASSERT_TRUE(BecomesVisible(w));
    Sleep(300);
    std::vector<COLORREF> px = Grab(WindowRect(w));
    ASSERT_FALSE(px.empty());
    size_t black = 0;
    for (COLORREF p : px) black += p == RGB(0, 0, 0);
    // The classic look is grey faces and white and dark lines: only its
    // few outlines are black.
    EXPECT_LT(black, px.size() / 10) << black << " of " << px.size() << " pixels black";
    EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
    EXPECT_EQ(0, l.Quit());
  }
}

// The launcher's visible popup menu, waiting up to 3 s.
HWND ShownMenu(const Launcher& l) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 3000) {
    for (HWND m = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); m; m = FindWindowExW(nullptr, m, L"#32768", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(m, &pid);
      if (pid == l.Info.dwProcessId && IsWindowVisible(m)) return m;
    }
    Sleep(50);
  }
  return nullptr;
}

TEST(WindowE2E, MenuKeyOpensTheWindowsMenuAtTheButtonArea) {
  ProgramFolder folder(false);
  folder.SeedSettings(2);
  ASSERT_TRUE(MovePointer(900, 700));  // no button under the pointer
  Launcher l;
  HWND w = l.StartReady(folder, L"/n");
  ASSERT_NE(nullptr, w);
  ASSERT_TRUE(BecomesVisible(w));
  DWORD start = GetTickCount();
  while (GetForegroundWindow() != w && GetTickCount() - start < 3000) {
    SetForegroundWindow(w);
    Sleep(50);
  }
  ASSERT_EQ(w, GetForegroundWindow());
  INPUT key[2] = {};
  key[0].type = key[1].type = INPUT_KEYBOARD;
  key[0].ki.wVk = key[1].ki.wVk = VK_APPS;
  key[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, key, sizeof(INPUT));
  HWND menu = ShownMenu(l);
  ASSERT_NE(nullptr, menu);
  RECT r = WindowRect(w), m = WindowRect(menu);
  // At the button area's top-left, under the caption and the tabs: not at
  // the pointer.
  EXPECT_GT(m.left, r.left);
  EXPECT_LT(m.left, r.left + 20);
  EXPECT_GT(m.top, r.top + 30);
  EXPECT_LT(m.top, r.top + 80);
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(l.Answers());
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// --- hiding by a key ----------------------------------------------------------

// Esc in the search box is the launcher's Close key: a key, so the
// launcher comes to the front before it hides, and the system hands the
// front on from it.
TEST(WindowE2E, HiddenByAKeyInTheSearchBoxTheLauncherComesToTheFrontFirst) {
  ProgramFolder folder(false);
  folder.SeedSettings(1, L"", {folder.MarkerButton(L"Notebook", 0, 0)});
  Launcher l;
  HWND w = StartShown(l, folder, L"/n /l");
  ASSERT_NE(nullptr, w);
  PostMessageW(w, WM_COMMAND, 40007, 0);  // the search window
  HWND search = nullptr, edit = nullptr;
  for (int i = 0; i < 250 && !edit; i++) {
    for (HWND s = FindWindowExW(nullptr, nullptr, L"VnSearchWndClass", nullptr); s && !search;
         s = FindWindowExW(nullptr, s, L"VnSearchWndClass", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(s, &pid);
      if (pid == l.Info.dwProcessId && IsWindowVisible(s)) search = s;
    }
    for (HWND e = FindWindowExW(nullptr, nullptr, L"Edit", nullptr); search && e && !edit;
         e = FindWindowExW(nullptr, e, L"Edit", nullptr))
      if (GetWindow(e, GW_OWNER) == search) edit = e;
    if (!edit) Sleep(20);
  }
  ASSERT_NE(nullptr, edit) << "no search box";
  ASSERT_TRUE(BringToFront(edit));
  // The windows in front from the key on, until the launcher, hidden in /n
  // mode with nothing running, has ended (hiding a window takes Wine long
  // enough here to see each of them).
  std::vector<HWND> fronts;
  PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageW(edit, WM_KEYUP, VK_ESCAPE, 0xC0000001);
  DWORD start = GetTickCount();
  while (l.Running() && GetTickCount() - start < 10000) {
    HWND front = GetForegroundWindow();
    if (fronts.empty() || fronts.back() != front) fronts.push_back(front);
    Sleep(1);
  }
  EXPECT_EQ(0, l.WaitExit(0)) << "Esc hid the launcher, which ended";
  bool came = false;
  for (HWND f : fronts) came |= f == w;
  EXPECT_TRUE(came) << fronts.size() << " windows in front, not the launcher";
  EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
}

// --- the system buttons, as the mouse and the commands leave them ---------

// Where the system buttons lie (window coordinates, inclusive); an empty
// rectangle for a button the look has none of.
struct SystemButtons {
  RECT Close = {}, Pin = {}, Mode = {}, Search = {};
};

// The classic look: buttons half the caption's height (22 in the default
// design), a quarter of it plus one from the top, the pin 7 pixels from the
// left and the close button 7 from the right; no mode or search button.
SystemButtons ClassicButtons(int width) {
  const int caption = 22, size = caption / 2, top = caption / 4 + 1;
  SystemButtons b;
  b.Close = RECT{width - 1 - size - 7, top, width - 1 - 7 - 1, top + size - 1};
  b.Pin = RECT{7, top, 7 + size - 1, top + size - 1};
  return b;
}

// A skin's button as skin.xml arranges it: its left and top edges from the
// side of another piece (the title frame spans the window), its size that
// of its normal image.
RECT SkinButton(const std::wstring& xml, const wchar_t* element, int width) {
  auto attr = [&](const wchar_t* side, const wchar_t* name) { return XmlAttrAt(xml, {element, L"arrangement", side}, name); };
  auto base = [&](const wchar_t* edge) -> int {
    std::wstring piece = attr(edge, L"base"), side = attr(edge, L"side");
    int offset = _wtoi(attr(edge, L"offset").c_str());
    RECT r = {0, 0, width - 1, 0};
    if (piece == L"CloseButton") r = SkinButton(xml, L"closebutton", width);
    else if (piece == L"ModeButton") r = SkinButton(xml, L"modebutton", width);
    else if (piece == L"PinButton") r = SkinButton(xml, L"pinbutton", width);
    else EXPECT_EQ(L"TopFrame", piece) << element;
    int at = side == L"left" ? r.left : side == L"right" ? r.right : side == L"top" ? r.top : r.bottom;
    return at + offset;
  };
  EXPECT_EQ(L"ImageSize", attr(L"right", L"width")) << element;
  int w = _wtoi(XmlAttrAt(xml, {element, L"normal"}, L"width").c_str());
  int h = _wtoi(XmlAttrAt(xml, {element, L"normal"}, L"height").c_str());
  int left = base(L"left"), top = base(L"top");
  return RECT{left, top, left + w - 1, top + h - 1};
}

SystemButtons SkinButtons(const std::wstring& xml, int width) {
  SystemButtons b;
  b.Close = SkinButton(xml, L"closebutton", width);
  b.Pin = SkinButton(xml, L"pinbutton", width);
  b.Mode = SkinButton(xml, L"modebutton", width);
  b.Search = SkinButton(xml, L"searchbutton", width);
  return b;
}

// Pixels of r (inclusive, in the captures' coordinates) that differ.
int DifferentIn(const Canvas& a, const Canvas& b, const RECT& r) {
  int n = 0;
  for (int y = r.top; y <= r.bottom; y++)
    for (int x = r.left; x <= r.right; x++)
      n += (a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF);
  return n;
}

POINT CentreOn(HWND w, const RECT& r) {
  RECT win = WindowRect(w);
  return POINT{win.left + (r.left + r.right) / 2, win.top + (r.top + r.bottom) / 2};
}

// Captures of w until the button's pixels differ from those of `from` (or
// 3 s pass), then until they settle; kept as a BMP of the build folder.
std::unique_ptr<Canvas> CaptureChange(HWND w, const Canvas& from, const RECT& button, const std::wstring& name) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 3000) {
    std::unique_ptr<Canvas> now = CaptureScreen(WindowRect(w));
    if (now->Width != from.Width || now->Height != from.Height || DifferentIn(*now, from, button)) break;
    Sleep(50);
  }
  return CaptureAndKeep(w, name.c_str());
}

struct Look {
  const char* Name;       // in the names of the captures
  const wchar_t* Skin;    // selected with the settings tool, or null
};

// One look's folder: three buttons on page 1, no tips (they would cover
// the captures), the shipped skins beside the settings tool.
struct LookFolder : ProgramFolder {
  explicit LookFolder(const Look& look) : ProgramFolder(false) {
    InstallSettingsTool(Dir.Path);
    SeedSettings(2, L"", {MarkerButton(L"a", 0, 0), MarkerButton(L"b", 0, 1), MarkerButton(L"c", 0, 2)}, L"00b4e021",
                 L"000008a5");
    if (look.Skin) {
      ToolRun r = RunSettingsTool(Dir.Path, Dir.File(L"Data"), {L"skin", look.Skin});
      EXPECT_EQ(0, r.Code) << r.Output;
    }
  }
};

TEST(WindowE2E, SystemButtonsShowHoverPressPinAndViewModeInTheClassicLookAndTheShippedSkin) {
  const Look looks[] = {{"classic", nullptr}, {"basalt", L"\\Basalt"}};
  for (const Look& look : looks) {
    SCOPED_TRACE(look.Name);
    const std::wstring prefix = L"sysbtn-" + std::wstring(look.Name, look.Name + strlen(look.Name)) + L"-";
    auto name = [&](const wchar_t* state) { return prefix + state + L".bmp"; };
    LookFolder folder(look);
    ASSERT_TRUE(MovePointer(1200, 950));  // off the window
    Launcher l;
    HWND w = StartShown(l, folder, L"/n /s100:100");
    ASSERT_NE(nullptr, w);
    RECT win = WindowRect(w);
    SystemButtons b = look.Skin ? SkinButtons(ReadUtf16Text(folder.Dir.File(L"Skins\\Basalt\\skin.xml")),
                                              win.right - win.left)
                                : ClassicButtons(win.right - win.left);
    std::unique_ptr<Canvas> normal = CaptureAndKeep(w, name(L"normal").c_str());

    // Hovered: a skin has a picture for it; the classic look draws the
    // hovered close and pin buttons as it draws them at rest.
    ASSERT_TRUE(MovePointer(CentreOn(w, b.Close).x, CentreOn(w, b.Close).y));
    std::unique_ptr<Canvas> hover = look.Skin ? CaptureChange(w, *normal, b.Close, name(L"close-hover"))
                                              : CaptureAndKeep(w, name(L"close-hover").c_str());
    if (look.Skin) {
      EXPECT_GT(DifferentIn(*hover, *normal, b.Close), 20) << "close hovered";
    }
    EXPECT_EQ(0, DifferentIn(*hover, *normal, b.Pin));

    // Held: pressed. Moved off while held: back at rest, and let go there
    // it hides nothing.
    ASSERT_TRUE(RunXdotool(L"mousedown 1"));
    std::unique_ptr<Canvas> pressed = CaptureChange(w, *hover, b.Close, name(L"close-pressed"));
    EXPECT_GT(DifferentIn(*pressed, *hover, b.Close), 10) << "close pressed";
    POINT away = CentreOn(w, RECT{(b.Pin.right + b.Close.left) / 2, b.Close.top, (b.Pin.right + b.Close.left) / 2,
                                  b.Close.bottom});
    ASSERT_TRUE(MovePointer(away.x, away.y));
    std::unique_ptr<Canvas> cancelled = CaptureChange(w, *pressed, b.Close, name(L"close-cancelled"));
    EXPECT_EQ(0, DifferentIn(*cancelled, *normal, b.Close)) << "moved off while held";
    ASSERT_TRUE(RunXdotool(L"mouseup 1"));
    EXPECT_TRUE(StaysVisible(w, true, 800)) << "let go off the close button";

    // The pin: hovered, then pressed (pinned under the pointer), then the
    // pointer gone (pinned); the pin command takes it back and forth at once.
    ASSERT_TRUE(MovePointer(CentreOn(w, b.Pin).x, CentreOn(w, b.Pin).y));
    std::unique_ptr<Canvas> pinHover = look.Skin ? CaptureChange(w, *normal, b.Pin, name(L"pin-hover"))
                                                 : CaptureAndKeep(w, name(L"pin-hover").c_str());
    if (look.Skin) {
      EXPECT_GT(DifferentIn(*pinHover, *normal, b.Pin), 20) << "pin hovered";
    }
    ASSERT_TRUE(RunXdotool(L"click 1"));
    std::unique_ptr<Canvas> pinnedHover = CaptureChange(w, *pinHover, b.Pin, name(L"pinned-hover"));
    EXPECT_GT(DifferentIn(*pinnedHover, *pinHover, b.Pin), 20) << "pinned by a click";
    ASSERT_TRUE(MovePointer(away.x, away.y));
    std::unique_ptr<Canvas> pinned =
        look.Skin ? CaptureChange(w, *pinnedHover, b.Pin, name(L"pinned")) : CaptureAndKeep(w, name(L"pinned").c_str());
    EXPECT_GT(DifferentIn(*pinned, *normal, b.Pin), 20) << "pinned";
    SendMessageW(w, WM_COMMAND, 40005, 0);
    std::unique_ptr<Canvas> unpinned = CaptureChange(w, *pinned, b.Pin, name(L"unpinned"));
    EXPECT_EQ(0, DifferentIn(*unpinned, *normal, b.Pin)) << "unpinned by the command";
    SendMessageW(w, WM_COMMAND, 40005, 0);
    std::unique_ptr<Canvas> pinnedAgain = CaptureChange(w, *unpinned, b.Pin, name(L"pinned-again"));
    EXPECT_EQ(0, DifferentIn(*pinnedAgain, *pinned, b.Pin)) << "pinned by the command";

    // The view modes: the second mode's window, and back to the first as
    // it was.
    SendMessageW(w, WM_COMMAND, 40009, 0);
    ASSERT_TRUE(l.Answers());
    std::unique_ptr<Canvas> mode2 = CaptureAndKeep(w, name(L"viewmode2").c_str());
    RECT win2 = WindowRect(w);
    SystemButtons b2 = look.Skin ? SkinButtons(ReadUtf16Text(folder.Dir.File(L"Skins\\Basalt\\skin.xml")),
                                               win2.right - win2.left)
                                 : ClassicButtons(win2.right - win2.left);
    if (look.Skin) {
      EXPECT_GT(DifferentIn(*mode2, *normal, b2.Mode), 20) << "the mode button in the second view mode";
    }
    EXPECT_EQ(0, DifferentIn(*mode2, *pinned, b2.Pin)) << "still pinned";
    SendMessageW(w, WM_COMMAND, 40008, 0);
    ASSERT_TRUE(l.Answers());
    std::unique_ptr<Canvas> mode1 = CaptureAndKeep(w, name(L"viewmode1").c_str());
    EXPECT_TRUE(SamePixels(*mode1, *pinned)) << DifferentPixels(*mode1, *pinned) << " pixels differ from before";

    // A skin's mode and search buttons by the mouse: the second view mode
    // under the pointer, the search state on and off again.
    if (look.Skin) {
      ASSERT_TRUE(MovePointer(CentreOn(w, b.Mode).x, CentreOn(w, b.Mode).y));
      std::unique_ptr<Canvas> modeHover = CaptureChange(w, *mode1, b.Mode, name(L"mode-hover"));
      EXPECT_GT(DifferentIn(*modeHover, *mode1, b.Mode), 20) << "mode hovered";
      ASSERT_TRUE(RunXdotool(L"click 1"));
      ASSERT_TRUE(l.Answers());
      std::unique_ptr<Canvas> modePressed = CaptureAndKeep(w, name(L"mode-pressed").c_str());
      RECT at = WindowRect(w);
      SystemButtons now = SkinButtons(ReadUtf16Text(folder.Dir.File(L"Skins\\Basalt\\skin.xml")), at.right - at.left);
      EXPECT_GT(DifferentIn(*modePressed, *mode2, now.Mode), 20) << "second view mode under the pointer";
      SendMessageW(w, WM_COMMAND, 40008, 0);
      ASSERT_TRUE(MovePointer(CentreOn(w, b.Search).x, CentreOn(w, b.Search).y));
      std::unique_ptr<Canvas> searchHover = CaptureChange(w, *mode1, b.Search, name(L"search-hover"));
      EXPECT_GT(DifferentIn(*searchHover, *mode1, b.Search), 20) << "search hovered";
      ASSERT_TRUE(RunXdotool(L"click 1"));
      std::unique_ptr<Canvas> searchOn = CaptureChange(w, *searchHover, b.Search, name(L"search-on"));
      EXPECT_GT(DifferentIn(*searchOn, *searchHover, b.Search), 20) << "search turned on";
      Sleep(GetDoubleClickTime() + 100);  // two clicks, not a double click (the caption's)
      ASSERT_TRUE(RunXdotool(L"click 1"));
      std::unique_ptr<Canvas> searchOff = CaptureChange(w, *searchOn, b.Search, name(L"search-off"));
      EXPECT_EQ(0, DifferentIn(*searchOff, *searchHover, b.Search)) << "search turned off";
    }

    // Ended in the second view mode (unpinned: a pin is not kept from one
    // start to the next): the next start from what this one wrote shows it.
    ASSERT_TRUE(MovePointer(1200, 950));
    SendMessageW(w, WM_COMMAND, 40005, 0);
    SendMessageW(w, WM_COMMAND, 40009, 0);
    ASSERT_TRUE(l.Answers());
    std::unique_ptr<Canvas> last = CaptureAndKeep(w, name(L"last").c_str());
    EXPECT_EQ(0, l.Quit());
    EXPECT_EQ(L"00000001", folder.GeneralValue(L"Status"));

    Launcher again;
    HWND w2 = StartShown(again, folder, L"/n /s100:100");
    ASSERT_NE(nullptr, w2);
    std::unique_ptr<Canvas> next = CaptureAndKeep(w2, name(L"again").c_str());
    EXPECT_TRUE(SamePixels(*last, *next)) << DifferentPixels(*last, *next) << " pixels differ at the next start";

    // A click on the close button hides it, which ends a /n launcher.
    RECT at = WindowRect(w2);
    SystemButtons bs = look.Skin ? SkinButtons(ReadUtf16Text(folder.Dir.File(L"Skins\\Basalt\\skin.xml")),
                                               at.right - at.left)
                                 : ClassicButtons(at.right - at.left);
    ASSERT_TRUE(MovePointer(CentreOn(w2, bs.Close).x, CentreOn(w2, bs.Close).y));
    // Injected, not by xdotool: an xdotool click that ends the launcher cut
    // this program's own output short under Wine.
    InjectClick(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(0, again.WaitExit(10000)) << "the close button hides and ends it";
    EXPECT_EQ("", ReadFileBytes(folder.MessageLog()));
  }
}

}  // namespace
