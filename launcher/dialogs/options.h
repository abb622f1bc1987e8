// The options property sheet: sixteen pages that write the settings
// directly, a snapshot of everything previewed live as the way back on
// Cancel, and the page protocol every page follows.
#pragma once
#include <windows.h>

const int kOptionsPageCount = 16;
// Page indexes the launcher and the pages name.
enum { OPT_PAGE_CLICKS = 0, OPT_PAGE_EDGES = 1, OPT_PAGE_CIRCLES = 2, OPT_PAGE_KEYBOARD = 3, OPT_PAGE_MOUSE = 4,
       OPT_PAGE_FOLDERS = 5, OPT_PAGE_MENUS = 6, OPT_PAGE_EVENTS = 7, OPT_PAGE_DISABLING = 8, OPT_PAGE_PLUGINS = 9,
       OPT_PAGE_DISPLAY = 10, OPT_PAGE_SKINS = 11, OPT_PAGE_DESIGN1 = 12, OPT_PAGE_DESIGN2 = 13, OPT_PAGE_PAGES = 14,
       OPT_PAGE_OTHER = 15 };
// Posted to the page with the colour controls when the sheet's DPI changes.
const UINT WMA_DPIREFRESH = 0x8027;

// startPage >= 0 opens that page, a negative one the page last left.
// Returns the PropertySheetW result (> 0 after OK or Apply).
int ShowOptionsDialog(int startPage);
// 0 takes the snapshot, 1 restores and discards it, 2 discards it.
void SnapshotOptions(int op);
int HasOptionsSnapshot();
// Keeps the file at path as it is now (or its absence), so that Cancel puts
// it back byte for byte; a file kept once keeps its first content. 0
// without a snapshot or when the file cannot be read: leave it alone then.
int KeepFileForCancel(const wchar_t* path);

// A page previewed a change live (bits 0x01-0x10); Cancel then restores.
void SetLiveChange(UINT bit);
// A design page keeps the launcher shown beside the sheet while it is open.
void RequestLauncherPreview(HWND sheet);
int GetLastOptionsPage();

// Page protocol: PSN_HELP, PSN_KILLACTIVE and PSN_RESET of page index, and
// PSN_APPLY through apply when the page writes settings. Returns 1 when the
// notification was one of them.
int HandlePageNotify(HWND page, const NMHDR* header, int index, void (*apply)(HWND page) = nullptr);
// PSN_APPLY's first step.
void BeginPageApply(HWND page);
// A setting was written: it is saved later (once start-up has finished).
void MarkOptionsDirty();
// Help topic of a page ("optClick.htm"); null for a bad index.
const wchar_t* GetOptionsHelpTopic(int index);

// The warning OK gives for a show-trigger mask: 674, 675 or 0 for none.
// noWarning: DispOption bit 0x80 or a standby position.
int GetShowTriggerWarning(UINT mask, UINT restraint, int noWarning);
