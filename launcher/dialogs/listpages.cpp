/*
 * Holds the procedures of two option pages. On the Events page, each of the kEventLists buttons
 * opens the item list editor on the matching AutoBoot list. That change takes effect at once, so
 * the page's own apply only does the sheet's bookkeeping. On the Plugins page, a check-box list
 * view shows the plug-in rows, and About and Options call the selected row's handler. Apply walks
 * every row, loading the checked ones and unloading the unchecked ones, and updates the settings'
 * list of plug-in names to match.
 */
#include "dialogs/listpages.h"

#include <commctrl.h>
#include <shellapi.h>

#include "core/winhelpers.h"
#include "dialogs/dialoghelpers.h"
#include "dialogs/itemlist.h"
#include "dialogs/options.h"
#include "plugins/host.h"
#include "resources/resource.h"
#include "state.h"
#include "store/paths.h"
#include "store/settings.h"

enum : int {
  PAGE_EVENTS = 7,
  PAGE_PLUGINS = 9,
  // Buttons from IDC_EVENT_FIRST map in order to AutoBoot indexes, so 1239 edits AutoBoot[1].
  IDC_EVENT_FIRST = 1238,  // start-up, exit, suspend, resume
  IDC_PLUGINS = 1257,
  IDC_PLUGIN_ABOUT = 1258,
  IDC_PLUGIN_OPTIONS = 1259,
  IDC_PLUGIN_FOLDER = 1260,
  PE_ABOUT = 8,
  PE_PLUGINOPTIONS = 9,
};

INT_PTR CALLBACK EventsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      // The shared notify handler gets the first chance; a PSN_APPLY it leaves is answered here.
      if (HandlePageNotify(page, h, PAGE_EVENTS)) return TRUE;
      if (h->code == PSN_APPLY) {
        BeginPageApply(page);
        SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      if (HIWORD(wParam) != BN_CLICKED || id < IDC_EVENT_FIRST || id >= IDC_EVENT_FIRST + kEventLists) break;
      if (EditItemList(GetTopOpenDialog(), &g_App.Store.Refs.AutoBoot[id - IDC_EVENT_FIRST], 0) > 0) {
        // The list is changed already; the sheet's Cancel cannot undo it,
        // so it is saved at exit even before the launcher was first shown.
        g_App.Settings.PendingSave = 1;
        // Turns the sheet's Cancel into Close, because the edit cannot be undone.
        PostMessageW(GetParent(page), PSM_CANCELTOCLOSE, 0, 0);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// --- Plugins ----------------------------------------------------------------------------------

static int SelectedPluginRow(HWND page) {
  // Starting at -1 searches from the first row; the result is -1 when no row is selected.
  return (int)SendDlgItemMessageW(page, IDC_PLUGINS, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED);
}

static void UpdatePluginButtons(HWND page) {
  int row = SelectedPluginRow(page);
  EnableWindow(GetDlgItem(page, IDC_PLUGIN_ABOUT), row >= 0);
  // Options needs a loaded plug-in; About only needs a row.
  EnableWindow(GetDlgItem(page, IDC_PLUGIN_OPTIONS), row >= 0 && IsPluginRowLoaded(row));
}

static void RemovePluginNameIgnoringCase(const wchar_t* name) {
  SettingsState& s = g_App.Settings;
  for (int i = 0; i < s.PluginCount; i++) {
    if (_wcsicmp(s.Plugins[i], name)) continue;
    StoreFree(s.Plugins[i]);
    memmove(&s.Plugins[i], &s.Plugins[i + 1], (s.PluginCount - i - 1) * sizeof(wchar_t*));
    s.PluginCount--;
    // Steps back so the slot that received the next name is checked too. This removes every entry
    // that differs from name only in case.
    i--;
  }
}

void ApplyPluginRows(HWND listView) {
  int rows = (int)SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0);
  for (int row = 0; row < rows; row++) {
    const wchar_t* name = GetPluginRowFileName(row);
    if (!name) continue;
    // The state image index sits in bits 12-15: 2 is checked, 1 unchecked.
    bool checked = ((SendMessageW(listView, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK) >> 12) & 0xF) == 2;
    if (checked) {
      // The name joins the settings only when the plug-in was added and can then be found.
      if (AddPlugin(name, 1) && FindPlugin(name) >= 0) AddPluginName(name);
    } else {
      int at = FindPlugin(name);
      // A plug-in that is not loaded skips the unload and goes straight to the name removal.
      if (at >= 0 && !UnloadPlugin(at)) {
        // Still at work: it stays loaded, checked and listed in the settings.
        ShowMessageF(IDS_PLUGIN_BUSY, MB_OK | MB_ICONWARNING, name);
        LVITEMW state = {};
        state.stateMask = LVIS_STATEIMAGEMASK;
        // Puts the check back so the row matches the plug-in that stayed loaded.
        state.state = INDEXTOSTATEIMAGEMASK(2);
        SendMessageW(listView, LVM_SETITEMSTATE, row, (LPARAM)&state);
        continue;
      }
      RemovePluginNameIgnoringCase(name);
    }
  }
  MarkSettingsChanged();
}

static void CallRowHandler(HWND page, int event) {
  int row = SelectedPluginRow(page);
  // Repeats the Options test, so a stale enabled button cannot reach an unloaded plug-in.
  if (row < 0 || (event == PE_PLUGINOPTIONS && !IsPluginRowLoaded(row))) return;
  CallPluginRow(row, (UINT)event, (INT_PTR)GetTopOpenDialog(), 0);
}

static void OpenPluginsFolder() {
  wchar_t folder[MAX_PATH];
  if (BuildProgramFilePath(L"Plugins", folder, MAX_PATH))
    ShellExecuteW(nullptr, nullptr, folder, nullptr, nullptr, SW_SHOWNORMAL);
}

static void ApplyPluginsPage(HWND page) {
  BeginPageApply(page);
  ApplyPluginRows(GetDlgItem(page, IDC_PLUGINS));
  UpdatePluginButtons(page);
}

INT_PTR CALLBACK PluginsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      FillPluginList(GetDlgItem(page, IDC_PLUGINS));
      UpdatePluginButtons(page);
      return TRUE;
    case WM_DESTROY:
      FreePluginProbeList();
      return FALSE;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) break;
      switch (LOWORD(wParam)) {
        case IDC_PLUGIN_ABOUT:
          CallRowHandler(page, PE_ABOUT);
          return TRUE;
        case IDC_PLUGIN_OPTIONS:
          CallRowHandler(page, PE_PLUGINOPTIONS);
          return TRUE;
        case IDC_PLUGIN_FOLDER:
          OpenPluginsFolder();
          return TRUE;
      }
      break;
    case WM_NOTIFY: {
      const NMHDR* h = (const NMHDR*)lParam;
      if (h->idFrom == IDC_PLUGINS) {
        if (h->code == LVN_ITEMCHANGED) {
          UpdatePluginButtons(page);
          return TRUE;
        }
        if (h->code == NM_CLICK) {
          const NMITEMACTIVATE* a = (const NMITEMACTIVATE*)lParam;
          // Selects and focuses the clicked row, so the About and Options buttons act on the row
          // the user clicked.
          if (a->iItem >= 0) {
            LVITEMW state = {};
            state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(h->hwndFrom, LVM_SETITEMSTATE, a->iItem, (LPARAM)&state);
          }
          // Any click enables Apply, even one on empty space.
          PropSheet_Changed(GetParent(page), page);
          return TRUE;
        }
      }
      // ApplyPluginsPage is given to the shared handler as this page's apply step.
      if (HandlePageNotify(page, h, PAGE_PLUGINS, ApplyPluginsPage)) return TRUE;
      return FALSE;
    }
  }
  return FALSE;
}
