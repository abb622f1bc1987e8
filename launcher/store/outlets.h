// Calls out of the item store into the window, the settings writer, the
// hook library, the plug-in host, the process watch and the dialogs
// (message boxes go through ShowMessage of the dialog helpers). Each
// subsystem fills its entries at start-up; an empty entry is skipped.
#pragma once
#include <windows.h>

struct ButtonInfo;
struct NewButtonTemplate;

struct StoreOutlets {
  int (*SavePages)(const wchar_t* file);
  int (*WriteSettings)(const wchar_t* path, int flags);
  int (*SaveIconCache)(int flags);
  void (*RepaintMainWindow)(UINT parts);
  void (*DrawButton)(int cell, int state);
  void (*CalcMainWindowLayout)();
  void (*LayoutTabs)();
  void (*BuildTabImages)();
  void (*BuildBackgroundBitmaps)();
  void (*SelectPage)(int page, int refresh);
  void (*HideTooltip)();
  void (*ResetCaption)();       // caption text back to the Caption setting
  void (*UpdateCursor)(int wait);
  void (*PostResearch)();       // WMA_RESEARCH to the open search window
  void (*ShowSubMenuWindow)(int list);  // re-show the open window of a child menu
  void (*_VnSetDllData)(int kind, void* p, void* q);
  int (*BroadcastPluginEvent)(int code, INT_PTR arg);
  // 0: the process watch keeps the record and frees it itself later.
  int (*RemoveWatchEntries)(ButtonInfo* button);
  int (*RegisterItemDialog)(NewButtonTemplate* tmpl);  // dialog 152; 0 cancelled
  void (*OpenItemProperties)(ButtonInfo* button);       // command 40041
  void (*ClassifyItemTarget)(ButtonInfo* button, int mode);
  // A new button, once stored and off the store lock: a plug-in item's
  // plug-in fills it in (ref: its ItemRef).
  void (*PrepareNewItem)(ButtonInfo* button, int ref);
  void (*GetItemIcon)(ButtonInfo* button);
  int (*StopSearch)();  // a running search reads the store unlocked; 0: it still runs
  // Open sub-menus of buttons let go of the records they show (their
  // builds are dropped) and are built again once the change is over.
  void (*ReleaseSubMenuButtons)();
  // Child menus were renumbered: map[old number] is the new one, -1 gone.
  void (*SubMenusRenumbered)(const int* map, int oldCount);
};

extern StoreOutlets g_StoreOutlets;

// Called before tables or lists are freed or moved, before the store lock
// is taken (a launch thread may want it meanwhile): only the window's
// thread starts scans, so the stop holds until it is back at its messages.
// A scan that did not stop within the outlet's wait still reads them:
// nothing changes until it has (it checks its cancel before every button
// and waits for nothing; a scan whose thread ended has stopped).
inline void StopSearchForStoreChange() {
  if (!g_StoreOutlets.StopSearch) return;
  while (!g_StoreOutlets.StopSearch()) {
  }
}
// Called before buttons or their texts are freed: whatever keeps pointers
// to them outside the store lets go of them.
inline void StopStoreReaders() {
  StopSearchForStoreChange();
  if (g_StoreOutlets.ReleaseSubMenuButtons) g_StoreOutlets.ReleaseSubMenuButtons();
}

// Notifications the store sends.
enum : int { PN_PAGESRESET = 0x10006, PN_LANGUAGE = 0x10007 };
