/*
 * Runs a modal dialog that edits one button's main icon file and index, plus an optional overlay
 * icon with its own size, base position and offsets for buttons (target 0) and menus (target 1).
 * WM_INITDIALOG allocates an IconDialogState and stores it in DWLP_USER. InitDialog then copies
 * the button's icons and overlay settings into that state, and WM_NCDESTROY frees it. Changing a
 * file field sends WMA_REFILLICONS, which rebuilds that field's list view. A new selection in
 * either list reloads both previews through ReloadPreview, and WM_CTLCOLORSTATIC paints them with
 * DrawPreview. Only Commit, run on OK, writes the dialog's choices back into the ButtonInfo.
 */
#include "dialogs/iconsettings.h"

#include <commctrl.h>
#include <stdio.h>
#include <wchar.h>

#include "core/iteminfo.h"
#include "core/winhelpers.h"
#include "render/iconcache.h"
#include "dialogs/colorctl.h"
#include "dialogs/designedit.h"
#include "dialogs/dialoghelpers.h"
#include "render/draw.h"
#include "render/icons.h"
#include "render/layout.h"
#include "state.h"

// The eight ids from IDC_ARROW_FIRST to IDC_ARROW_LAST are the offset arrows; the dialog proc
// splits each as target = i % 2 and direction = i / 2.
enum {
  IDC_MAIN_LIST = 1094, IDC_OVERLAY_LIST = 1095, IDC_SHOW_MAIN = 1096, IDC_SHOW_OVERLAY_LIST = 1097,
  IDC_PREVIEW_BUTTON = 1098, IDC_PREVIEW_MENU = 1099, IDC_OVERLAY_ON = 1100, IDC_MAIN_FILE = 1101,
  IDC_OVERLAY_FILE = 1102, IDC_MAIN_BROWSE = 1103, IDC_OVERLAY_BROWSE = 1104, IDC_SIZE_BUTTON = 1105,
  IDC_SIZE_MENU = 1106, IDC_POS_BUTTON = 1107, IDC_POS_MENU = 1108, IDC_ARROW_FIRST = 1109, IDC_ARROW_LAST = 1116,
  IDC_RESTORE = 1117, IDC_SPIN1 = 1021, IDC_SPIN2 = 1022,
};
enum { IDS_BASEPOS_FIRST = 456 };

const UINT WMA_REFILLICONS = 0x8029;   // wParam list id, lParam file field id
const UINT WMA_RELOADPREVIEW = 0x802A;  // wParam 0 main / 1 overlay, lParam 0 buttons / 1 menus

// An icon file holds far fewer; a bound keeps a broken count from hanging the dialog.
const int kMaxListedIcons = 4096;

// For example, 200 becomes 128 and -5 becomes 0.
int ClampOverlaySize(int size) { return size < 0 ? 0 : size > 128 ? 128 : size; }

// Only zero values are replaced, so a stored nonzero setting passes through as it is.
void DefaultOverlaySetting(int target, int* size, int* basePos) {
  if (*size == 0) *size = target == 0 ? 16 : 10;
  if (*basePos == 0) *basePos = 4;
}

// HeapAlloc with HEAP_ZERO_MEMORY starts every handle null and Init and ForcedIndex at 0. Main and
// Over own their icons: each replacement destroys the old handle, and FreeState destroys whatever
// is left.
struct IconDialogState {
  ButtonInfo* Item;
  HICON Main[2];  // previews: buttons, menus
  HICON Over[2];
  OverlaySetting Overlay[2];  // the dialog's copy; Icon unused
  // When nonzero, ReloadPreview loads this index instead of the list's selection; RestoreDefault
  // sets it to a negative index from ResolveIconSource for one reload.
  int ForcedIndex;            // 0 = none
  // Stays 1 while InitDialog fills the controls, so size-field EN_CHANGE is ignored and a
  // file-field change doesn't force icon 0 over the stored index.
  int Init;
  // Filled in by InitSubclassedControl; only Direction is set here.
  ArrowGlyphState* Arrows[8];
};

static IconDialogState* State(HWND d) { return (IconDialogState*)GetWindowLongPtrW(d, DWLP_USER); }
static HWND Item(HWND d, int id) { return GetDlgItem(d, id); }

// Falls back to the launcher's DPI when the window reports 0.
static int DialogDpi(HWND d) {
  int dpi = GetWindowDpi(d, nullptr);
  return dpi ? dpi : LauncherDpi();
}

// Returns -1 when no item is selected.
static int Selected(HWND list) { return (int)SendMessageW(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED); }

// Selecting raises LVN_ITEMCHANGED, which reloads both previews once the dialog is visible.
static void SelectIcon(HWND list, int index) {
  LVITEMW it = {};
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)&it);
  SendMessageW(list, LVM_ENSUREVISIBLE, (WPARAM)index, FALSE);
}

// A mask of LVIS_SELECTED with state 0 clears only the selection; focus stays.
static void Deselect(HWND list, int index) {
  LVITEMW it = {};
  it.stateMask = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, (WPARAM)index, (LPARAM)&it);
}

// The field's file, environment variables expanded and made absolute (heap).
static wchar_t* FieldFile(HWND d, int field) { return GetEditTextAlloc(d, field, EDIT_TEXT_ABSOLUTE_PATH); }

static void SetField(HWND d, int field, const wchar_t* text) { SetDlgItemTextW(d, field, text ? text : L""); }

// The list is emptied and its old image list destroyed first, so an unreadable path leaves an
// empty list. Images are shown at the design's display size (32 when unset), scaled for DPI. They
// are loaded at IconSizeGet for the main list, or at the current view mode's overlay size for the
// overlay list, falling back to the shown size. Rows carry 1-based labels, but item i is icon
// index i.
static void Refill(HWND d, IconDialogState* s, int listId, int fieldId) {
  HWND list = Item(d, listId);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  // Setting a null list returns the previous one; replacing it does not free it, so it is
  // destroyed here.
  HIMAGELIST old = (HIMAGELIST)SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
  if (old) ImageList_Destroy(old);
  wchar_t* path = FieldFile(d, fieldId);
  if (!path) return;
  int count = ExtractItemIcon(path);
  if (count > kMaxListedIcons) count = kMaxListedIcons;
  if (count > 0) {
    int dpi = DialogDpi(d);
    int shown = ScaleForDpi(CurrentViewDesign()->IconSizeDisp > 0 ? CurrentViewDesign()->IconSizeDisp : 32, dpi);
    int load = listId == IDC_MAIN_LIST ? CurrentViewDesign()->IconSizeGet
                                       : s->Overlay[(g_App.Settings.Status & STATUS_VIEWMODE2) ? 1 : 0].Size;
    if (load <= 0) load = shown;
    HIMAGELIST images = ImageList_Create(shown, shown, ILC_COLOR32 | ILC_MASK, count, 0);
    if (images) {
      SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, (LPARAM)images);
      for (int i = 0; i < count; i++) {
        // A failed load still gets a row with image -1, which keeps row positions equal to icon
        // indexes.
        HICON icon = LoadIconFromModule(path, i, load);
        int image = icon ? ImageList_AddIcon(images, icon) : -1;
        // ImageList_AddIcon copies the image, so the icon is destroyed at once.
        if (icon) DestroyIcon(icon);
        wchar_t label[16];
        swprintf(label, 16, L"%d", i + 1);
        LVITEMW it = {};
        it.mask = LVIF_TEXT | LVIF_IMAGE;
        it.iItem = i;
        it.pszText = label;
        it.iImage = image;
        SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&it);
      }
    }
  }
  HeapFree(GetProcessHeap(), 0, path);
}

// Reloads one preview from the main or overlay file at the list's selected index, or at
// ForcedIndex. Overlays use the dialog's overlay size for the target. Main icons use view mode 0's
// display size for buttons and the submenu icon size for menus, and a size of 0 or less loads at
// 16. With no selection and no forced index, the old preview stays.
static void ReloadPreview(HWND d, IconDialogState* s, int overlay, int target) {
  HWND list = Item(d, overlay ? IDC_OVERLAY_LIST : IDC_MAIN_LIST);
  int index = s->ForcedIndex ? s->ForcedIndex : Selected(list);
  if (!s->ForcedIndex && index < 0) return;
  wchar_t* path = FieldFile(d, overlay ? IDC_OVERLAY_FILE : IDC_MAIN_FILE);
  if (!path) return;
  int size = overlay ? s->Overlay[target].Size
                     : target == 0 ? g_App.Design.ViewMode[0].IconSizeDisp : g_App.Settings.SubMenu.IconSize;
  HICON icon = LoadIconFromModule(path, index, size > 0 ? size : 16);
  HeapFree(GetProcessHeap(), 0, path);
  // The slot is a reference, so the old icon is destroyed before the new handle (possibly null)
  // takes its place.
  HICON& slot = overlay ? s->Over[target] : s->Main[target];
  if (slot) DestroyIcon(slot);
  slot = icon;
  InvalidateRect(Item(d, target ? IDC_PREVIEW_MENU : IDC_PREVIEW_BUTTON), nullptr, TRUE);
}

static void ReloadBoth(HWND d, IconDialogState* s, int overlay) {
  ReloadPreview(d, s, overlay, 0);
  ReloadPreview(d, s, overlay, 1);
}

// Only one list is visible at a time, and the radio buttons follow it.
static void ShowList(HWND d, int overlay) {
  CheckRadioButton(d, IDC_SHOW_MAIN, IDC_SHOW_OVERLAY_LIST, overlay ? IDC_SHOW_OVERLAY_LIST : IDC_SHOW_MAIN);
  ShowWindow(Item(d, IDC_MAIN_LIST), overlay ? SW_HIDE : SW_SHOW);
  ShowWindow(Item(d, IDC_OVERLAY_LIST), overlay ? SW_SHOW : SW_HIDE);
}

// Turning the overlay off switches back to the main list first, because the overlay radio button
// is about to be disabled. Both previews are repainted because DrawPreview reads the check box.
static void ApplyOverlayCheck(HWND d) {
  int on = IsDlgButtonChecked(d, IDC_OVERLAY_ON) == BST_CHECKED;
  if (!on) ShowList(d, 0);
  for (int id : {(int)IDC_OVERLAY_FILE, (int)IDC_OVERLAY_BROWSE, (int)IDC_SHOW_OVERLAY_LIST, (int)IDC_SIZE_BUTTON,
                 (int)IDC_SIZE_MENU, (int)IDC_SPIN1, (int)IDC_SPIN2, (int)IDC_POS_BUTTON, (int)IDC_POS_MENU})
    EnableWindow(Item(d, id), on);
  for (int id = IDC_ARROW_FIRST; id <= IDC_ARROW_LAST; id++) EnableWindow(Item(d, id), on);
  InvalidateRect(Item(d, IDC_PREVIEW_BUTTON), nullptr, TRUE);
  InvalidateRect(Item(d, IDC_PREVIEW_MENU), nullptr, TRUE);
}

// The text is set first: its EN_CHANGE refills the list synchronously, so the index exists when it
// is selected. A negative index leaves the selection alone.
static void SetMainField(HWND d, const wchar_t* file, int index) {
  SetField(d, IDC_MAIN_FILE, file);
  if (index >= 0) SelectIcon(Item(d, IDC_MAIN_LIST), index);
}

// Returns 0 when an arrow control can't be subclassed, and the caller then ends the dialog.
static int InitDialog(HWND d, IconDialogState* s) {
  ButtonInfo* b = s->Item;
  s->Init = 1;
  MakeCachedIcons(b, -1);  // a page draws its buttons from the cache images
  for (int k = 0; k < 2; k++) {
    // The dialog keeps its own copies, so destroying a preview never touches the button's icons.
    if (b->Icon[k]) s->Main[k] = CopyIcon(b->Icon[k]);
    if (b->Overlay[k].Icon) s->Over[k] = CopyIcon(b->Overlay[k].Icon);
    // The overlay settings are copied with Icon cleared, so the dialog never holds the button's
    // overlay handle there.
    s->Overlay[k] = b->Overlay[k];
    s->Overlay[k].Icon = nullptr;
  }
  int f = CurrentViewDesign()->IconSizeDisp, dpi = DialogDpi(d);
  // For example, IconSizeDisp 48 gives spacing 60 (48 is not above 52) by 72 (48 + 24), before DPI
  // scaling.
  int cx = ScaleForDpi(f > 52 ? f + 8 : 60, dpi), cy = ScaleForDpi(f > 38 ? f + 24 : 62, dpi);
  for (int id : {(int)IDC_MAIN_LIST, (int)IDC_OVERLAY_LIST})
    SendDlgItemMessageW(d, id, LVM_SETICONSPACING, 0, MAKELPARAM(cx, cy));
  for (int k = 0; k < 2; k++) DefaultOverlaySetting(k, &s->Overlay[k].Size, &s->Overlay[k].BasePos);
  // An explicit icon file wins; otherwise the item's default source and index are shown.
  if (b->IconFile && *b->IconFile) {
    SetMainField(d, b->IconFile, b->IconIndex);
  } else {
    int index = 0;
    wchar_t* source = ResolveIconSource(b->Type, b->File, b->ShellItem, &index, 0);
    if (source) {
      SetMainField(d, source, index);
      HeapFree(GetProcessHeap(), 0, source);
    }
  }
  if (b->OverlayIcon && *b->OverlayIcon) {
    SetField(d, IDC_OVERLAY_FILE, b->OverlayIcon);
    SelectIcon(Item(d, IDC_OVERLAY_LIST), b->OverlayIdx);
    CheckDlgButton(d, IDC_OVERLAY_ON, BST_CHECKED);
  }
  ShowList(d, 0);
  ApplyOverlayCheck(d);
  for (int k = 0; k < 2; k++) {
    int edit = k ? IDC_SIZE_MENU : IDC_SIZE_BUTTON, combo = k ? IDC_POS_MENU : IDC_POS_BUTTON;
    // The range 0..128 matches ClampOverlaySize.
    SetEditRange(d, edit, k ? IDC_SPIN2 : IDC_SPIN1, 128, 0);
    SetDlgItemInt(d, edit, (UINT)s->Overlay[k].Size, TRUE);
    for (int i = 0; i < 4; i++) {
      wchar_t text[64] = L"";
      LoadStoreString(IDS_BASEPOS_FIRST + i, text, 64);
      SendDlgItemMessageW(d, combo, CB_ADDSTRING, 0, (LPARAM)text);
    }
    // BasePos 1..4 maps to combo items 0..3; the default of 4 selects the last item.
    SendDlgItemMessageW(d, combo, CB_SETCURSEL, (WPARAM)(s->Overlay[k].BasePos - 1), 0);
  }
  // Up, down, left, right for buttons (1109, 1111, ...) and menus (1110, ...).
  for (int i = 0; i < 8; i++) {
    int id = IDC_ARROW_FIRST + i;
    if (InitSubclassedControl(d, id, ArrowGlyphProc, (void**)&s->Arrows[i], 0) != 1) return 0;
    // Neighbouring ids share a direction and alternate between button and menu, matching the
    // dialog proc's i / 2 and i % 2.
    s->Arrows[i]->Direction = i / 2;
  }
  s->Init = 0;
  // An item without icons yet (none made so far) previews the selection.
  for (int k = 0; k < 2; k++) {
    // Only missing previews are reloaded; the icons copied from the button are kept.
    if (!s->Main[k]) ReloadPreview(d, s, 0, k);
    if (!s->Over[k] && IsDlgButtonChecked(d, IDC_OVERLAY_ON) == BST_CHECKED) ReloadPreview(d, s, 1, k);
  }
  return 1;
}

// Starts from the field's absolute path, cut to 1024 characters. A chosen file is written to the
// field, whose EN_CHANGE refills the list and selects icon 0.
static void Browse(HWND d, int field) {
  wchar_t path[1024] = L"";
  wchar_t* current = FieldFile(d, field);
  if (current) {
    lstrcpynW(path, current, 1024);
    HeapFree(GetProcessHeap(), 0, current);
  }
  static const int kinds[2] = {FK_ICONS, FK_ALL};
  // Shortcuts are followed to the file they name.
  if (BrowseForFile(d, path, 2, kinds, 1, 1, 1)) SetField(d, field, path);
}

// A source with a negative index can't be selected as a list position. So the index is forced
// through the refill and ReloadBoth, and then the list selection is cleared. With no selection and
// a name equal to the source, Commit stores no icon file.
static void RestoreDefault(HWND d, IconDialogState* s) {
  ButtonInfo* b = s->Item;
  int index = 0;
  wchar_t* source = ResolveIconSource(b->Type, b->File, b->ShellItem, &index, 0);
  if (source) {
    if (index < 0) {
      s->ForcedIndex = index;
      SetField(d, IDC_MAIN_FILE, source);
      ReloadBoth(d, s, 0);
      Deselect(Item(d, IDC_MAIN_LIST), 0);
      s->ForcedIndex = 0;
    } else {
      SetMainField(d, source, index);
    }
    HeapFree(GetProcessHeap(), 0, source);
    return;
  }
  // Only the shell knows this item's icon.
  ButtonInfo temp = {};
  temp.List = b->List;
  temp.Type = b->Type;
  temp.ShellItem = b->ShellItem;
  temp.File = b->File;
  GetItemIcon(&temp);
  for (int k = 0; k < 2; k++) {
    if (s->Main[k]) DestroyIcon(s->Main[k]);
    s->Main[k] = temp.Icon[k];
    if (temp.Overlay[k].Icon) DestroyIcon(temp.Overlay[k].Icon);
  }
  // Emptying the field also empties the main list through EN_CHANGE.
  SetField(d, IDC_MAIN_FILE, L"");
  InvalidateRect(Item(d, IDC_PREVIEW_BUTTON), nullptr, TRUE);
  InvalidateRect(Item(d, IDC_PREVIEW_MENU), nullptr, TRUE);
}

// Text of a field without surrounding quotes (heap), null when empty.
static wchar_t* UnquotedField(HWND d, int field) {
  // For example, the text "a b.ico" with quotes becomes a b.ico. A lone quote is kept, and a pair
  // of quotes with nothing between them becomes empty and so gives null.
  wchar_t* t = GetEditTextAlloc(d, field, EDIT_TEXT_PLAIN);
  if (!t) return nullptr;
  size_t n = wcslen(t);
  if (n >= 2 && t[0] == L'"' && t[n - 1] == L'"') {
    memmove(t, t + 1, (n - 2) * sizeof(wchar_t));
    t[n - 2] = 0;
  }
  if (!*t) {
    HeapFree(GetProcessHeap(), 0, t);
    return nullptr;
  }
  return t;
}

// The text is copied into a MAX_PATH buffer first, so longer text is cut before counting.
static int FileIconCount(const wchar_t* text) {
  wchar_t path[MAX_PATH];
  lstrcpynW(path, text, MAX_PATH);
  return ExtractItemIcon(path);
}

// The working copy's texts may still be the button's: the caller frees what
// it replaced.
static void ReplaceText(wchar_t** field, const wchar_t* text) {
  wchar_t* copy = text ? StoreDupString(text) : nullptr;
  // If the copy fails, the field keeps its old string.
  if (text && !copy) return;
  *field = copy;
}

// The main file is dropped, so the button falls back to its default, when the file has no icons or
// when it names the default source (case-insensitive) with no selection or the default index
// selected. For example, source x.exe with index 0 and field X.EXE with selection 0 clear
// IconFile. The overlay is stored only while checked and when its file has icons. Unchecking or
// emptying the overlay field clears it, while a file with no icons keeps the old overlay.
static void Commit(HWND d, IconDialogState* s) {
  ButtonInfo* b = s->Item;
  int defaultIndex = 0;
  wchar_t* source = ResolveIconSource(b->Type, b->File, b->ShellItem, &defaultIndex, 0);
  if (wchar_t* main = UnquotedField(d, IDC_MAIN_FILE)) {
    int sel = Selected(Item(d, IDC_MAIN_LIST));
    int isDefault = source && !_wcsicmp(main, source) && (sel < 0 || sel == defaultIndex);
    if (FileIconCount(main) <= 0 || isDefault) {
      ReplaceText(&b->IconFile, nullptr);
      b->IconIndex = 0;
    } else {
      ReplaceText(&b->IconFile, main);
      b->IconIndex = sel < 0 ? 0 : sel;
    }
    HeapFree(GetProcessHeap(), 0, main);
  }
  if (source) HeapFree(GetProcessHeap(), 0, source);
  wchar_t* over = IsDlgButtonChecked(d, IDC_OVERLAY_ON) == BST_CHECKED ? UnquotedField(d, IDC_OVERLAY_FILE) : nullptr;
  if (over) {
    if (FileIconCount(over) > 0) {
      // A name equal to the current one, ignoring case, keeps the existing string.
      if (!b->OverlayIcon || _wcsicmp(b->OverlayIcon, over)) ReplaceText(&b->OverlayIcon, over);
      int sel = Selected(Item(d, IDC_OVERLAY_LIST));
      b->OverlayIdx = sel < 0 ? 0 : sel;
    }
    HeapFree(GetProcessHeap(), 0, over);
  } else {
    ReplaceText(&b->OverlayIcon, nullptr);
  }
  // Overlay settings are copied only while an overlay exists, keeping the button's own overlay
  // icon handle.
  if (b->OverlayIcon)
    for (int k = 0; k < 2; k++) {
      HICON keep = b->Overlay[k].Icon;
      b->Overlay[k] = s->Overlay[k];
      b->Overlay[k].Icon = keep;
    }
}

// The backdrop is filled first because the handler returns NULL_BRUSH. The main icon is drawn
// centred at the DPI-scaled size, with the overlay only when the box is checked and an overlay
// icon is loaded.
static void DrawPreview(HWND d, IconDialogState* s, HWND control, HDC dc) {
  FillWithBackdropColor(d, control, dc);
  int target = GetDlgCtrlID(control) == IDC_PREVIEW_MENU ? 1 : 0;
  int dpi = DialogDpi(d);
  int size = ScaleForDpi(target ? g_App.Settings.SubMenu.IconSize : g_App.Design.ViewMode[0].IconSizeDisp, dpi);
  if (!s->Main[target] || size <= 0) return;
  RECT r;
  GetClientRect(control, &r);
  OverlaySetting o = s->Overlay[target];
  o.Icon = IsDlgButtonChecked(d, IDC_OVERLAY_ON) == BST_CHECKED ? s->Over[target] : nullptr;
  DrawIconImage(dc, s->Main[target], (r.right - size) / 2, (r.bottom - size) / 2, size, o.Icon ? &o : nullptr, dpi, 0);
}

static void FreeState(IconDialogState* s) {
  for (int k = 0; k < 2; k++) {
    if (s->Main[k]) DestroyIcon(s->Main[k]);
    if (s->Over[k]) DestroyIcon(s->Over[k]);
  }
  HeapFree(GetProcessHeap(), 0, s);
}

// s is null before WM_INITDIALOG and after a failed allocation, so each handler checks it.
INT_PTR CALLBACK IconSettingsDlgProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  TrackOpenDialog(d, message);
  IconDialogState* s = State(d);
  switch (message) {
    case WM_INITDIALOG: {
      if (!lParam) {
        EndDialog(d, 0);
        return TRUE;
      }
      s = (IconDialogState*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(IconDialogState));
      if (!s) {
        EndDialog(d, 0);
        return TRUE;
      }
      s->Item = (ButtonInfo*)lParam;
      // The state is stored before InitDialog because its SetField calls raise EN_CHANGE, and the
      // WM_COMMAND handler reads State(d).
      SetWindowLongPtrW(d, DWLP_USER, (LONG_PTR)s);
      if (!InitDialog(d, s)) EndDialog(d, 0);
      return TRUE;
    }
    case WMA_REFILLICONS:
      if (s) Refill(d, s, (int)wParam, (int)lParam);
      return TRUE;
    case WMA_RELOADPREVIEW:
      if (s) ReloadPreview(d, s, (int)wParam, (int)lParam);
      return TRUE;
    case WM_NOTIFY: {
      const NMLISTVIEW* n = (const NMLISTVIEW*)lParam;
      // Only newly selected items, and only once the dialog is shown: selections made during init
      // don't reload, and InitDialog reloads missing previews itself.
      if (s && n->hdr.code == LVN_ITEMCHANGED && (n->uNewState & LVIS_SELECTED) && !(n->uOldState & LVIS_SELECTED) &&
          IsWindowVisible(d))
        ReloadBoth(d, s, n->hdr.idFrom == IDC_OVERLAY_LIST);
      return FALSE;
    }
    case WM_CTLCOLORSTATIC: {
      HWND control = (HWND)lParam;
      int id = GetDlgCtrlID(control);
      if (!s || (id != IDC_PREVIEW_BUTTON && id != IDC_PREVIEW_MENU)) return FALSE;
      DrawPreview(d, s, control, (HDC)wParam);
      return (INT_PTR)GetStockObject(NULL_BRUSH);
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      // Without state, only Cancel works.
      if (!s) {
        if (id == IDCANCEL) EndDialog(d, 0);
        return FALSE;
      }
      switch (id) {
        case IDOK:
          Commit(d, s);
          EndDialog(d, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(d, 0);
          return TRUE;
        case IDC_MAIN_FILE:
        case IDC_OVERLAY_FILE:
          if (code == EN_CHANGE) {
            int list = id == IDC_MAIN_FILE ? IDC_MAIN_LIST : IDC_OVERLAY_LIST;
            // SendMessageW refills synchronously, so the new list exists before icon 0 is
            // selected, and that selection reloads the previews.
            SendMessageW(d, WMA_REFILLICONS, (WPARAM)list, (LPARAM)id);
            if (!s->Init) SelectIcon(Item(d, list), 0);
          }
          return TRUE;
        case IDC_SHOW_MAIN:
        case IDC_SHOW_OVERLAY_LIST:
          ShowList(d, id == IDC_SHOW_OVERLAY_LIST);
          return TRUE;
        case IDC_OVERLAY_ON:
          ApplyOverlayCheck(d);
          return TRUE;
        case IDC_MAIN_BROWSE:
          Browse(d, IDC_MAIN_FILE);
          return TRUE;
        case IDC_OVERLAY_BROWSE:
          Browse(d, IDC_OVERLAY_FILE);
          return TRUE;
        case IDC_SIZE_BUTTON:
        case IDC_SIZE_MENU: {
          // An unreadable number is ignored. A clamped value is written back, e.g. 300 becomes
          // 128, and the EN_CHANGE this raises passes unchanged.
          if (code != EN_CHANGE || s->Init) return TRUE;
          BOOL ok = FALSE;
          int v = (int)GetDlgItemInt(d, id, &ok, TRUE);
          if (!ok) return TRUE;
          int c = ClampOverlaySize(v);
          if (c != v) SetDlgItemInt(d, id, (UINT)c, TRUE);
          int target = id == IDC_SIZE_MENU;
          s->Overlay[target].Size = c;
          ReloadPreview(d, s, 1, target);
          return TRUE;
        }
        case IDC_POS_BUTTON:
        case IDC_POS_MENU: {
          if (code != CBN_SELCHANGE) return TRUE;
          int target = id == IDC_POS_MENU;
          int pos = (int)SendDlgItemMessageW(d, id, CB_GETCURSEL, 0, 0) + 1;
          // CB_GETCURSEL of -1 gives 0, which falls back to 4. A new corner resets the offsets.
          s->Overlay[target].BasePos = pos >= 1 && pos <= 4 ? pos : 4;
          s->Overlay[target].OffsetX = s->Overlay[target].OffsetY = 0;
          ReloadPreview(d, s, 1, target);
          return TRUE;
        }
        case IDC_RESTORE:
          RestoreDefault(d, s);
          return TRUE;
      }
      if (id >= IDC_ARROW_FIRST && id <= IDC_ARROW_LAST) {
        // For example, id 1112 gives i 3, so target 1 (menu) and direction 1 (OffsetY++).
        int i = id - IDC_ARROW_FIRST, target = i % 2, direction = i / 2;
        OverlaySetting& o = s->Overlay[target];
        if (direction == 0) o.OffsetY--;
        else if (direction == 1) o.OffsetY++;
        else if (direction == 2) o.OffsetX--;
        else o.OffsetX++;
        ReloadPreview(d, s, 1, target);
        return TRUE;
      }
      return FALSE;
    }
    // The last message the window gets; the pointer is cleared after freeing.
    case WM_NCDESTROY:
      if (s) FreeState(s);
      SetWindowLongPtrW(d, DWLP_USER, 0);
      return FALSE;
  }
  return FALSE;
}
