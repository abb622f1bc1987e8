// Opens every dialog and every options page and saves a picture of each as
// a BMP in one folder, for people to look at (tools/dialog-shots.sh runs it
// under Xvfb at 96 and 144 DPI and turns the pictures into PNG).
//   dialog_shots <out folder>
// Settings live in a temporary data folder that is removed afterwards.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <stdio.h>

#include <functional>
#include <string>

#include "core/startup.h"
#include "core/winhelpers.h"
#include "dialogs/about.h"
#include "dialogs/addpage.h"
#include "dialogs/disablepage.h"
#include "dialogs/designedit.h"
#include "dialogs/designpages.h"
#include "dialogs/iconsettings.h"
#include "dialogs/dialogboxes.h"
#include "dialogs/hotkeylist.h"
#include "dialogs/edgerange.h"
#include "dialogs/fontchooser.h"
#include "render/design.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/initialpage.h"
#include "dialogs/itemlist.h"
#include "dialogs/itemprops.h"
#include "dialogs/mouselaunch.h"
#include "dialogs/registeritem.h"
#include "dialogs/langdialog.h"
#include "dialogs/options.h"
#include "dialogs/programopts.h"
#include "dialogs/windowpicker.h"
#include "state.h"
#include "store/history.h"
#include "store/hotkeys.h"
#include "store/items.h"
#include "store/lists.h"
#include "store/settings.h"
#include "package/autocomplete.h"
#include "package/dialogs.h"
#include "package/look.h"
#include "package/resources/package_res.h"

// Folder named on the command line; Capture writes its request files there, so it must be set
// before the first Capture.
static std::wstring g_Out;
// Action for the next dialog found; WhenOpen stores it and Act moves it out, so each WhenOpen
// serves one dialog only.
static std::function<void(HWND)> g_Action;

// Runs this thread's messages for about ms milliseconds; the signed difference survives
// GetTickCount wrapping, e.g. end 5 just after the wrap and now 0xFFFFFFF0 gives 21, still above
// zero.
static void Pump(DWORD ms) {
  DWORD end = GetTickCount() + ms;
  while ((int)(end - GetTickCount()) > 0) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    // The pause between sweeps keeps the wait from spinning while timers and paints arrive.
    Sleep(10);
  }
}

// Asks tools/dialog-shots.sh for a picture of the window: it takes it from
// the X screen (a copy made in this process misses what Wine has not yet
// flushed there) and removes the request when done.
static void Capture(HWND window, const wchar_t* name) {
  // Repaints the window and all its children at once, then pumps so painting that comes through
  // posted messages also lands before the picture is asked for.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump(400);
  RECT r;
  GetWindowRect(window, &r);
  // The request is <out>\<name>.req holding WIDTHxHEIGHT+LEFT+TOP, e.g. a 300 by 200 window at
  // 20,20 writes "300x200+20+20".
  std::wstring request = g_Out + L"\\" + name + L".req";
  FILE* f = _wfopen(request.c_str(), L"w");
  // Without the request file no picture is taken and the run carries on silently.
  if (!f) return;
  fprintf(f, "%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
  fclose(f);
  // Waits for the script to delete the request, pumping so the window keeps painting; after 200
  // rounds of about 50 ms, some ten seconds, it moves on without it.
  for (int i = 0; i < 200 && GetFileAttributesW(request.c_str()) != INVALID_FILE_ATTRIBUTES; i++) Pump(50);
}

// The dialog Drive found, handed to the action by Act.
static HWND g_Dialog;

// Runs once the dialog's own loop has shown and painted it.
static void CALLBACK Act(HWND, UINT, UINT_PTR id, DWORD) {
  // Thread timers have no window, so they are stopped by id; stopping first keeps the action from
  // running twice.
  KillTimer(nullptr, id);
  // Taken into a local so g_Action is empty for the next WhenOpen and the callable lives through
  // the whole call.
  std::function<void(HWND)> action = std::move(g_Action);
  action(g_Dialog);
}

// Fires inside the modal loop of the dialog just opened; polls every 50 ms until the top open
// dialog is visible, moves it to 20,20 above the rest, then gives it 700 ms to paint before Act
// runs the action.
static void CALLBACK Drive(HWND, UINT, UINT_PTR id, DWORD) {
  HWND top = GetTopOpenDialog();
  if (!top || !IsWindowVisible(top)) return;
  KillTimer(nullptr, id);
  g_Dialog = top;
  SetWindowPos(top, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
  SetTimer(nullptr, 0, 700, Act);
}

// Must come before the call that opens the dialog: that call returns only once the dialog ends,
// and the timer is what gets control back inside it.
static void WhenOpen(std::function<void(HWND)> action) {
  g_Action = std::move(action);
  SetTimer(nullptr, 0, 50, Drive);
}

// The system font dialog is not on the open-dialog stack: its hook finds it.
static HWND g_FontDialog;
// Drive and Act for the system font dialog: places it, captures it and cancels it, which lets
// ChooseFontW return.
static void CALLBACK ShootFontDialog(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  SetWindowPos(g_FontDialog, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
  Capture(g_FontDialog, L"font-chooser");
  PostMessageW(g_FontDialog, WM_COMMAND, IDCANCEL, 0);
}
// Chains to FontDialogHookProc so the dialog behaves as in the launcher; WM_INITDIALOG only serves
// to catch the handle and start the 700 ms timer.
static UINT_PTR CALLBACK ShotFontHook(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    g_FontDialog = d;
    SetTimer(nullptr, 0, 700, ShootFontDialog);
  }
  return FontDialogHookProc(d, m, w, l);
}
// Set as g_DialogSeams.ChooseFontFn, so ChooseDesignFont reaches ChooseFontW with the shot hook in
// place.
static BOOL ShotChooseFont(CHOOSEFONTW* cf) {
  cf->lpfnHook = ShotFontHook;
  return ChooseFontW(cf);
}

// Resets settings and designs, then fills the store with three pages, mouse, edge and circle
// settings and one button with a hot key, so the dialogs show rows instead of empty lists and look
// the same on every run.
static void MakeSample() {
  ResetSettings();
  ResetAllDesigns();
  ResetSkinArrangement();
  AddPage(L"Main");
  AddPage(L"Tools");
  AddPage(L"Games");
  References& r = g_App.Store.Refs;
  r.MousePlaceMask[2] = (1u << 0) | (1u << 9);
  r.MouseTargets[2][0] = MouseTarget{LIST_NONE, LIST_NONE};
  r.MouseTargets[2][9] = MouseTarget{LIST_NONE, 1};
  r.EdgeAssignment[0] = 0xFFFF0001u;
  r.Circle[0] = CircleGestureSettings{1, 7, 400, 10, LIST_NONE, 1};
  NewButtonTemplate t{};
  t.Button.Type = 1;
  t.Button.Name = StoreDupString(L"Notepad");
  t.Button.Position[0] = t.Button.Position[1] = ItemPos{2, 1};
  t.Control = NBT_KEEP_FIELDS;
  // When AddButton fails, the duplicated name is not kept and is freed here.
  if (AddButton(&t, 1)) SetHotKey(0x24E, 1, 0, 1);
  else StoreFree(t.Button.Name);
  // Rows can be null, so the first hot-key row is written only when the table exists.
  if (r.HotKeys.Rows) r.HotKeys.Rows[0] = HotKeyEntry{0x856, 0xFFFF, 0};
}

// The package program's windows, from its own resources, in the light and
// the dark look (the dark one as Windows 10 1903 and later give it).
static const wchar_t* g_Wanted;
// The same one-shot hand-over as g_Action, for package windows found by caption.
static std::function<void(HWND)> g_PackageAction;

// Unlike Drive, finds the window by the dialog class and the caption in g_Wanted, and pumps the
// 700 ms itself before running the action inside this timer call.
static void CALLBACK DrivePackage(HWND, UINT, UINT_PTR id, DWORD) {
  HWND w = FindWindowW(L"#32770", g_Wanted);
  if (!w || !IsWindowVisible(w)) return;
  KillTimer(nullptr, id);
  SetWindowPos(w, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
  Pump(700);
  std::function<void(HWND)> action = std::move(g_PackageAction);
  action(w);
}

static void WhenPackageOpen(const wchar_t* caption, std::function<void(HWND)> action) {
  g_Wanted = caption;
  g_PackageAction = std::move(action);
  SetTimer(nullptr, 0, 50, DrivePackage);
}

static bool s_Dark;
// Loads the package program beside the tool as a resource-only module behind g_SfxResources, then
// shoots each of its windows in the light look and again in the dark one; without the program it
// prints a message and shoots none.
static void ShootPackageDialogs(const std::wstring& temp) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  *wcsrchr(self, L'\\') = 0;
  // The program name follows this build's pointer size, so a 64-bit tool reads the 64-bit
  // program's resources.
  std::wstring program = std::wstring(self) + (sizeof(void*) == 8 ? L"\\mobral64W.exe" : L"\\mobralW.exe");
  g_SfxResources = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!g_SfxResources) {
    fprintf(stderr, "dialog_shots: no package program beside the tool\n");
    return;
  }
  // Three sub-folders begin with "Pro", so after the field's "\Pro" the typed 'g' leaves two of
  // them matching.
  std::wstring folder = temp + L"vn-package-shots";
  CreateDirectoryW(folder.c_str(), nullptr);
  for (const wchar_t* sub : {L"\\Program Files", L"\\Programs", L"\\Projects"})
    CreateDirectoryW((folder + sub).c_str(), nullptr);
  std::wstring file = folder + L"\\readme.txt";
  // An empty file, created and closed at once; it is the file the replace question names.
  CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // The seam lambdas capture nothing and read s_Dark, which is why it is static; ReleaseDialogLook
  // then SetupDialogColours rebuilds the colours from their answers.
  for (int dark = 0; dark < 2; dark++) {
    s_Dark = dark != 0;
    g_SfxLookSeams.ThemeActive = [] { return s_Dark; };
    g_SfxLookSeams.ReleaseId = [](char* out, DWORD bytes) { lstrcpynA(out, "2009", (int)bytes); };
    g_SfxLookSeams.AppsUseLightTheme = []() -> DWORD { return s_Dark ? 0 : 1; };
    ReleaseDialogLook();
    SetupDialogColours();
    // Suffix for each picture of the pass, e.g. "package-password-dark".
    std::wstring tag = dark ? L"-dark" : L"";
    wchar_t destination[MAX_PATH];
    lstrcpynW(destination, (folder + L"\\Pro").c_str(), MAX_PATH);
    // Capturing by reference works because every dialog opens and closes within this iteration,
    // while tag and the rest are still alive.
    WhenPackageOpen(L"Confirm Extracting", [&](HWND d) {
      Capture(d, (L"package-destination" + tag).c_str());
      // Typing opens the list of the matching folders below the field.
      HWND edit = GetDlgItem(d, IDC_SFX_EDIT);
      SetFocus(edit);
      // Puts the caret past the end of the text so the typed character is appended.
      SendMessageW(edit, EM_SETSEL, 1000, 1000);
      SendMessageW(edit, WM_CHAR, L'g', 0);
      Pump(400);
      // The list is a window of its own outside the dialog, so the whole desktop is captured.
      Capture(GetDesktopWindow(), (L"package-destination-list" + tag + L"-screen").c_str());
      CloseAutoComplete();
      EndDialog(d, IDCANCEL);
    });
    ShowConfirmExtract(destination, L"tools");
    char password[128] = "";
    WhenPackageOpen(L"Password needed", [&](HWND d) {
      SetDlgItemTextW(d, IDC_SFX_EDIT, L"secret");
      Capture(d, (L"package-password" + tag).c_str());
      EndDialog(d, 2);
    });
    ShowPasswordQuestion(nullptr, L"docs\\manual.txt", password);
    ReplaceQuestion q = {file.c_str(), 1700000000, 1765400000, 1234567, 1300000};
    bool newer = false;
    WhenPackageOpen(L"Confirm File Replace", [&](HWND d) {
      Capture(d, (L"package-replace" + tag).c_str());
      EndDialog(d, 7);
    });
    ShowReplaceQuestion(nullptr, q, &newer);
    // The progress and check windows are modeless: created, filled, painted by Pump and destroyed
    // here, with no timer to drive them.
    HWND progress = CreateProgressWindow();
    ShowWindow(progress, SW_SHOW);
    SendDlgItemMessageW(progress, IDC_SFX_BAR, PBM_SETRANGE32, 0, 100);
    SendDlgItemMessageW(progress, IDC_SFX_BAR, PBM_SETPOS, 40, 0);
    SetDlgItemTextW(progress, IDC_SFX_CURRENT, L"data\\deeper\\zeros.bin");
    SetWindowPos(progress, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    Pump(500);
    Capture(progress, (L"package-progress" + tag).c_str());
    DestroyWindow(progress);
    MSG m;
    // Removes any WM_QUIT queued while the progress window went away; left there, it would end the
    // next message loop as soon as that loop ran.
    PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    HWND crc = CreateCrcWindow();
    SendDlgItemMessageW(crc, IDC_SFX_BAR, PBM_SETRANGE32, 0, 100);
    SendDlgItemMessageW(crc, IDC_SFX_BAR, PBM_SETPOS, 70, 0);
    SetWindowPos(crc, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE);
    Pump(500);
    Capture(crc, (L"package-crc" + tag).c_str());
    DestroyWindow(crc);
    // The message box is found by its caption; the posted IDCANCEL is handled by the box's own
    // loop.
    WhenPackageOpen(L"ZIP-SFX", [&](HWND d) {
      Capture(d, (L"package-message" + tag).c_str());
      PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    std::wstring ask = L"The Folder '" + folder + L"\\new\\' does not exist.\nDo you want to create it?";
    SfxMessageBox(nullptr, ask.c_str(), nullptr, MB_OKCANCEL | MB_ICONQUESTION);
  }
  // After both passes the look is released and the sample tree removed bottom-up: the sub-folders,
  // then the folder itself through the empty suffix.
  ReleaseDialogLook();
  DeleteFileW(file.c_str());
  for (const wchar_t* sub : {L"\\Program Files", L"\\Programs", L"\\Projects", L""})
    RemoveDirectoryW((folder + sub).c_str());
  FreeLibrary(g_SfxResources);
  g_SfxResources = nullptr;
}

// Sets up the launcher's globals with a throwaway data folder, then shoots in a fixed order:
// package windows, options pages, fonts, design, item, history and window dialogs, each opening
// call preceded by its WhenOpen.
int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: dialog_shots <out folder>\n");
    return 2;
  }
  g_Out = argv[1];
  CreateDirectoryW(g_Out.c_str(), nullptr);
  g_App.Instance = GetModuleHandleW(nullptr);
  g_App.UiStateFlags = UIS_AUTOHIDE_ALLOWED;
  lstrcpynW(g_App.LangFile, L"English.dll", 260);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring data = std::wstring(temp) + L"vn-dialog-shots";
  CreateDirectoryW(data.c_str(), nullptr);
  lstrcpynW(g_App.DataFolderPath, data.c_str(), 260);
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  // The package windows come before MakeSample fills the store.
  ShootPackageDialogs(temp);
  MakeSample();

  // One picture name per options page, in the sheet's page order.
  static const wchar_t* const kPageNames[kOptionsPageCount] = {
      L"options-00-clicks",   L"options-01-edges",   L"options-02-circles",  L"options-03-keyboard",
      L"options-04-mouse",    L"options-05-folders", L"options-06-menus",    L"options-07-events",
      L"options-08-disabling", L"options-09-plugins", L"options-10-display", L"options-11-skins",
      L"options-12-design1",  L"options-13-design2", L"options-14-pages",    L"options-15-other"};
  // A program folder whose Plugins holds the tests' sample plug-in.
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring build(self);
  // The tool's own folder, where the fixtures sit.
  build.resize(build.rfind(L'\\'));
  std::wstring program = std::wstring(temp) + L"vn-dialog-shots-program";
  CreateDirectoryW(program.c_str(), nullptr);
  CreateDirectoryW((program + L"\\Plugins").c_str(), nullptr);
  CopyFileW((build + L"\\fixtures\\plugins\\Sample_good.dll").c_str(), (program + L"\\Plugins\\Sample.dll").c_str(), FALSE);
  wchar_t ownPath[MAX_PATH];
  lstrcpynW(ownPath, g_App.ProgramPath, MAX_PATH);
  // ProgramPath points into the temporary program folder so the Plugins page finds Sample.dll
  // there; it is restored once the options dialog closes.
  lstrcpynW(g_App.ProgramPath, (program + L"\\Vantrel.exe").c_str(), MAX_PATH);
  WhenOpen([](HWND sheet) {
    for (int i = 0; i < kOptionsPageCount; i++) {
      SendMessageW(sheet, PSM_SETCURSEL, (WPARAM)i, 0);
      Capture(sheet, kPageNames[i]);
    }
    // The Mouse page's check boxes name the operation: the longest one.
    SendMessageW(sheet, PSM_SETCURSEL, OPT_PAGE_MOUSE, 0);
    HWND mouse = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
    HWND ops = GetDlgItem(mouse, 1204);
    // Keeps the first of equally long rows; with no rows, row 0 is selected.
    int longest = 0, longestLen = -1;
    for (int row = 0, n = (int)SendMessageW(ops, CB_GETCOUNT, 0, 0); row < n; row++) {
      int len = (int)SendMessageW(ops, CB_GETLBTEXTLEN, (WPARAM)row, 0);
      if (len > longestLen) longest = row, longestLen = len;
    }
    SendMessageW(ops, CB_SETCURSEL, (WPARAM)longest, 0);
    // Selecting by message sends no notification, so the page is told of the change as a user's
    // pick would tell it.
    SendMessageW(mouse, WM_COMMAND, MAKEWPARAM(1204, CBN_SELCHANGE), (LPARAM)ops);
    Capture(sheet, L"options-04-mouse-longest");
    // The first page's window, so its control 1140 can be clicked once that page shows again.
    HWND page = (HWND)SendMessageW(sheet, PSM_INDEXTOHWND, 0, 0);
    SendMessageW(sheet, PSM_SETCURSEL, 0, 0);
    SendDlgItemMessageW(page, 1140, BM_CLICK, 0, 0);
    Capture(sheet, L"options-00-clicks-hold");
    PropSheet_PressButton(sheet, PSBTN_CANCEL);
  });
  ShowOptionsDialog(0);
  lstrcpynW(g_App.ProgramPath, ownPath, MAX_PATH);
  // The plug-in's log beside it goes too, so both folders are empty and can be removed.
  for (const wchar_t* f : {L"\\Plugins\\Sample.dll.log", L"\\Plugins\\Sample.dll"}) DeleteFileW((program + f).c_str());
  RemoveDirectoryW((program + L"\\Plugins").c_str());
  RemoveDirectoryW(program.c_str());
  ResetAllDesigns();
  SetDefaultFonts(0);
  FontEntry& menuFont = g_App.Design.ViewMode[0].Fonts[FONT_SUBMENU];
  lstrcpynW(menuFont.Face, L"Tahoma", kFaceChars);  // an installed face, anti-aliased
  menuFont.Flag |= FEF_ANTIALIAS;
  g_DialogSeams.ChooseFontFn = ShotChooseFont;
  ChooseDesignFont(nullptr, FONT_SUBMENU);

  // The Skins page with the shipped skin picked and its description.
  {
    // The optional API table is saved and restored around BindOptionalFunctions, so later shots
    // see it as before.
    OptionalApi api = g_App.Api;
    BindOptionalFunctions();
    WhenOpen([](HWND sheet) {
      HWND page = (HWND)SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0);
      // Row 1 selected, again followed by the notification a user's choice would send.
      SendDlgItemMessageW(page, 1285, LB_SETCURSEL, 1, 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(1285, LBN_SELCHANGE), (LPARAM)GetDlgItem(page, 1285));
      Capture(sheet, L"options-11-skins-picked");
      PropSheet_PressButton(sheet, PSBTN_CANCEL);
    });
    ShowOptionsDialog(OPT_PAGE_SKINS);
    g_App.Api = api;
  }

  // The design dialogs of a page, classic and skinned, and Adjust Position.
  if (g_App.Store.PageCount > 0) {
    // Static so the capture-less lambda can read it: 0 the tabs, 1 the buttons classic, 2 the
    // buttons under the skin named just before.
    static int kind;
    for (kind = 0; kind < 3; kind++) {
      if (kind == 2) lstrcpynW(g_App.SkinName, L"Basalt", 260);
      WhenOpen([](HWND d) {
        Capture(d, kind == 0 ? L"design-tab-classic" : kind == 1 ? L"design-button-classic" : L"design-button-skin");
        EndDialog(d, 0);
      });
      EditPageDesign(nullptr, &g_App.Store.Pages[0], kind == 0 ? PD_TABS : PD_BUTTONN);
    }
    g_App.SkinName[0] = 0;
  }
  {
    static ButtonInfo item{};
    item.Type = 1;
    item.File = StoreDupString(L"C:\\windows\\notepad.exe");
    item.OverlayIcon = StoreDupString(L"C:\\windows\\system32\\shell32.dll");
    item.OverlayIdx = 3;
    WhenOpen([](HWND d) {
      Capture(d, L"icon-settings");
      EndDialog(d, 0);
    });
    RunDialog(IDD_ICON_SETTINGS, nullptr, IconSettingsDlgProc, (LPARAM)&item);
  }
  WhenOpen([](HWND d) {
    Capture(d, L"adjust-position");
    EndDialog(d, 0);
  });
  RunDialog(IDD_ADJUST_POSITION, nullptr, AdjustPositionDlgProc, MARGIN_BUTTONICON);

  WhenOpen([](HWND d) {
    Capture(d, L"about");
    EndDialog(d, 0);
  });
  ShowAboutDialog();
  WhenOpen([](HWND d) {
    Capture(d, L"language");
    EndDialog(d, 0);
  });
  ShowLanguageDialog();
  // Registered with the launcher's EdgeWndProc before the edge-range dialog opens; each range is
  // shot twice, the dialog and the whole desktop.
  WNDCLASSEXW marker = {};
  marker.cbSize = sizeof marker;
  marker.lpfnWndProc = EdgeWndProc;
  marker.hInstance = g_App.Instance;
  marker.lpszClassName = L"VnEdgeWndClass";
  RegisterClassExW(&marker);
  EdgeRangeParam corner = {1, 160, 120}, side = {4, 200, 100};
  for (EdgeRangeParam* range : {&corner, &side}) {
    // Static for the capture-less lambda: 0 for the corner range, 1 for the side.
    static int shot;
    shot = range == &corner ? 0 : 1;
    WhenOpen([](HWND d) {
      Capture(d, shot ? L"edge-range-side" : L"edge-range-corner");
      Capture(GetDesktopWindow(), shot ? L"edge-range-side-screen" : L"edge-range-corner-screen");
      EndDialog(d, 0);
    });
    ShowEdgeRangeDialog(nullptr, range);
  }
  WhenOpen([](HWND d) {
    Capture(d, L"hotkey-list");
    EndDialog(d, 0);
  });
  ShowHotKeyListDialog();
  int value = 1;
  WhenOpen([](HWND d) {
    Capture(d, L"initial-page");
    EndDialog(d, 0);
  });
  ChooseInitialPage(nullptr, &value);

  // The item dialogs, properties once per kind of options group.
  WhenOpen([](HWND d) {
    Capture(d, L"add-page");
    EndDialog(d, 0);
  });
  ShowAddPageDialog();
  NewButtonTemplate added{};
  WhenOpen([](HWND d) {
    Capture(d, L"register-item");
    EndDialog(d, 0);
  });
  RunRegisterItemDialog(&added);
  static const struct {
    UINT Type;
    const wchar_t* File;
    const wchar_t* Shot;
  } kKinds[] = {{1 | 0x10000, L"C:\\windows\\notepad.exe", L"item-properties-program"},
                {3 | 0x80000 | 0x100000, L"C:\\windows", L"item-properties-folder"},
                {16, nullptr, L"item-properties-childmenu"},
                {0x4069 | 0x10000, nullptr, L"item-properties-recent"},
                {0x1000 | 0x10000, nullptr, L"item-properties-shutdown"},
                {5, L"Clock.dll", L"item-properties-plugin"}};
  // Each kind is added as a button and its properties opened; a kind AddButton refuses is skipped
  // without a picture.
  for (const auto& k : kKinds) {
    NewButtonTemplate t{};
    t.Button.Type = k.Type;
    t.Button.Name = StoreDupString(L"Sample");
    t.Button.File = k.File ? StoreDupString(k.File) : nullptr;
    t.Button.Position[0] = t.Button.Position[1] = ItemPos{4, 2};
    t.Control = NBT_KEEP_FIELDS;
    ButtonInfo* b = AddButton(&t, 0);
    if (!b) continue;
    static const wchar_t* shot;
    shot = k.Shot;
    WhenOpen([](HWND d) {
      Capture(d, shot);
      EndDialog(d, 0);
    });
    OpenItemProperties(b);
  }

  // The item list editor on a start-up list, at rest and with the page
  // chooser open on the empty row; history management.
  static EventEntry entries[] = {{1, 0, 0, 0}, {0, 0, 1500, 0}, {0, 1, -250, 0}};
  EventList list = {3, entries};
  for (const wchar_t* shot : {L"item-list", L"item-list-chooser"}) {
    static const wchar_t* name;
    name = shot;
    WhenOpen([](HWND d) {
      // Only "item-list-chooser" has a character at index 9; in "item-list" it is the terminator.
      if (name[9]) {
        SendDlgItemMessageW(d, 1090, BM_CLICK, 0, 0);
        Pump(300);
      }
      Capture(d, name);
      EndDialog(d, 0);
    });
    // Each pass hands over its own copy of the three-entry header.
    EventList copy = list;
    EditItemList(nullptr, &copy, 1);
  }
  // Ten history slots and one exclusion give the management dialog rows to show.
  ResizeHistory(10);
  g_App.Store.Refs.HistoryFlag = 2;
  AddHistoryExclusion(MakeItemRef(1, 0));
  WhenOpen([](HWND d) {
    Capture(d, L"history-management");
    EndDialog(d, 0);
  });
  OpenHistoryManagement(nullptr);

  // Two edge slots given items, so the mouse launch dialog lists them.
  g_App.Store.Refs.EdgeAssignment[8] = (UINT)MakeItemRef(1, 0);
  g_App.Store.Refs.EdgeAssignment[2] = (UINT)MakeItemRef(0, 0);
  WhenOpen([](HWND d) {
    Capture(d, L"mouse-launch");
    EndDialog(d, 0);
  });
  OpenMouseLaunch(nullptr, 0, 0);

  // The dialogs that name other programs' windows, with sample rows.
  HWND sample = CreateWindowExW(0, L"STATIC", L"Sample Window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 900, 700, 200, 120,
                                nullptr, nullptr, nullptr, nullptr);
  // Another program, so that the picker has a row to show.
  PROCESS_INFORMATION editor = {};
  STARTUPINFOW si = {sizeof si};
  // Minimized: listed by the picker, but not over the dialog in the picture.
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWMINNOACTIVE;
  wchar_t editorCmd[] = L"notepad.exe";
  // If the editor does not start, the picker is shot anyway; otherwise the wait and the pump give
  // its window time to appear.
  if (CreateProcessW(nullptr, editorCmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &editor)) {
    WaitForInputIdle(editor.hProcess, 5000);
    Pump(1000);
  }
  WindowPickResult pick = {};
  WhenOpen([](HWND d) {
    Capture(d, L"window-picker");
    // A second shot after clicking control 1041; IDCANCEL is sent and pumped before EndDialog so
    // the dialog handles it first.
    SendDlgItemMessageW(d, 1041, BM_CLICK, 0, 0);
    Capture(d, L"window-picker-finder");
    SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    Pump(100);
    EndDialog(d, 0);
  });
  PickRunningWindow(nullptr, &pick);
  if (editor.hProcess) {
    // The editor started for the picker is ended here, after the picker closed.
    TerminateProcess(editor.hProcess, 0);
    CloseHandle(editor.hProcess);
    CloseHandle(editor.hThread);
  }
  SettingsState& st = g_App.Settings;
  // Two targets, one by caption, one by class and program; if the allocation fails the dialog
  // opens with the list unchanged.
  st.Targets = (SuppressTarget*)StoreAlloc(2 * sizeof(SuppressTarget));
  if (st.Targets) {
    st.TargetCount = 2;
    st.Targets[0].Flags = 0x1F;
    lstrcpyW(st.Targets[0].Caption, L"Remote Desktop");
    st.Targets[1].Flags = 0x10;
    lstrcpyW(st.Targets[1].Class, L"GameWindow");
    lstrcpyW(st.Targets[1].Exe, L"C:\\Games\\game.exe");
  }
  WhenOpen([](HWND d) {
    Capture(d, L"app-disable");
    EndDialog(d, 0);
  });
  EditAppDisableList(nullptr);
  ButtonInfo sampleProgram = {};
  TargetWindowCondition cond[2] = {};
  lstrcpyW(cond[0].Title, L"Untitled");
  lstrcpyW(cond[1].Class, L"Notepad");
  // The strings are literals and cond is a local array, so this button only ever goes to the two
  // editors below.
  sampleProgram.Type = 1 | 0x20000 | 0x80000 | 0x4000000 | 0x800000 | 0x1000000;
  sampleProgram.File = (wchar_t*)L"C:\\windows\\notepad.exe";
  sampleProgram.TargetProgram = (wchar_t*)L"C:\\windows\\notepad.exe";
  sampleProgram.RehookTrigger = (wchar_t*)L"C:\\Games\\game.exe";
  sampleProgram.TargetWindows = cond;
  sampleProgram.TargetWindowCount = 2;
  WhenOpen([](HWND d) {
    Capture(d, L"running-options");
    EndDialog(d, 0);
  });
  EditRunningOptions(nullptr, &sampleProgram);
  WhenOpen([](HWND d) {
    Capture(d, L"auto-unhook");
    EndDialog(d, 0);
  });
  EditAutoUnhook(nullptr, &sampleProgram);
  DestroyWindow(sample);

  // The item lists are cleared and both settings files removed, so the data folder is empty when
  // RemoveDirectoryW deletes it.
  ClearItemLists();
  DeleteFileW((data + L"\\Vantrel.ini").c_str());
  DeleteFileW((data + L"\\Design.ini").c_str());
  RemoveDirectoryW(data.c_str());
  return 0;
}
