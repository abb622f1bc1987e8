/*
 * Loads dialog and menu templates from the language library when it holds the requested id, and
 * from the program module otherwise. It also runs modal dialogs from that module and picks the
 * owner for new dialogs. BindDialogEntries fills the menu and store pointer tables with the dialog
 * openers, so those callers reach the dialogs through the pointers.
 */
#include "dialogs/dialogboxes.h"

#include "core/menucmd.h"
#include "core/winhelpers.h"
#include "dialogs/about.h"
#include "dialogs/addpage.h"
#include "dialogs/hotkeylist.h"
#include "dialogs/itemprops.h"
#include "dialogs/langdialog.h"
#include "dialogs/options.h"
#include "dialogs/registeritem.h"
#include "state.h"
#include "store/outlets.h"

// Falls back to the running executable's module when the application instance has not been
// recorded.
static HINSTANCE ProgramModule() { return g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr); }

HINSTANCE GetDialogModule(int id) {
  HMODULE lang = g_App.LangModule;
  // The check is made per id, so a language library that holds only some templates still gets its
  // own dialogs shown, and the rest come from the program.
  if (lang && FindResourceW(lang, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(5) /* RT_DIALOG */)) return lang;
  return ProgramModule();
}

HINSTANCE GetMenuModule(int id) {
  HMODULE lang = g_App.LangModule;
  if (lang && FindResourceW(lang, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(4) /* RT_MENU */)) return lang;
  return ProgramModule();
}

INT_PTR RunDialog(int id, HWND owner, DLGPROC proc, LPARAM param) {
  if (!EnsureCommonControls()) return -1;
  return DialogBoxParamW(GetDialogModule(id), MAKEINTRESOURCEW(id), owner, proc, param);
}

HWND GetDialogOwner() {
  HWND top = GetTopOpenDialog();
  return top ? top : g_App.MainWnd;
}

static void OpenOptions(int page) { ShowOptionsDialog(page); }
static void OpenProperties(ButtonInfo* button) { OpenItemProperties(button); }

void BindDialogEntries() {
  g_MenuEntries.AboutDialog = ShowAboutDialog;
  g_MenuEntries.LanguageDialog = ShowLanguageDialog;
  g_MenuEntries.OptionsDialog = OpenOptions;
  g_MenuEntries.HotkeyListDialog = ShowHotKeyListDialog;
  g_MenuEntries.AddPageDialog = ShowAddPageDialog;
  g_StoreOutlets.RegisterItemDialog = RunRegisterItemDialog;
  g_StoreOutlets.OpenItemProperties = OpenProperties;
}
