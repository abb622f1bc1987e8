// The "Additional Options" group of the item properties dialog: what it
// offers depends on the item type, and every choice is a bit of the
// button's Type (plus the priority class in Flag).
#pragma once
#include <windows.h>

struct ButtonInfo;

// Controls of the group and the two lists above it.
enum : int {
  IDC_OPT_PRIORITY = 1063,
  IDC_OPT_PRIVILEGE = 1064,
  IDC_OPT_GROUP = 1055,
  IDC_OPT_LIST = 1071,
  IDC_OPT_ADVANCED = 1072,
  IDC_OPT_BUTTON = 1073,
  IDC_OPT_CHOICE1 = 1074,
  IDC_OPT_CHOICE2 = 1075,
  IDC_OPT_CHOICE3 = 1076,
  IDC_OPT_CHECK = 1077,
  IDC_OPT_LABEL = 1079,
  IDC_OPT_LINE = 1080,
};

// Priority class of row i of the priority list (0 Realtime .. 5 Low), and
// the row of a class (3, Normal, for any other value).
int PriorityClassOfRow(int row);
int PriorityRowOfClass(int value);

// Fills and arranges the group for the working copy; folderLike: the item
// opens a folder.
void SetupItemOptions(HWND dialog, ButtonInfo* copy, int folderLike);
// Keeps dependent controls enabled after a change; id 1071 gives the list
// the focus back. For programs the already-running choice goes into the
// copy's Type at once.
void UpdateItemOptionControls(HWND dialog, ButtonInfo* copy, int folderLike, int id);
// Writes the group's choices into the button by its (new) type.
void StoreItemOptions(HWND dialog, ButtonInfo* button);
// The item opens a folder: type 3, a special folder, a folder shell item,
// or a file item whose expanded target is an existing folder (never asked
// of a UNC path).
int IsFolderLikeItem(const ButtonInfo* item);

// The built-in commands in the order of their names (strings 313-332).
const int kCommandCount = 20;
extern const UINT kCommandTypes[kCommandCount];
const int kCommandNameFirst = 313;
// String id naming a built-in command type; 0 for other types.
int CommandNameId(UINT type);
