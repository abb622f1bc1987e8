// Resource ids of the built-in (and language library) resources.
#pragma once

#define VN_VERSION_MAJOR 4
#define VN_VERSION_MINOR 2
#define VN_VERSION_BUILD 2
#define VN_VERSION_REVISION 0
#define VN_VERSION_TEXT "4.2.2.0"

// Icons
#define IDI_PROGRAM 100
#define IDI_PROGRAM_SMALL 101
// Tray icon set: 101 normal, 102 hooks released or restricted, 103
// keep-awake, 104-106 animation frames.
#define IDI_TRAY_NORMAL 101
#define IDI_TRAY_RELEASED 102
#define IDI_TRAY_AWAKE 103
#define IDI_TRAY_BUSY1 104
#define IDI_TRAY_BUSY2 105
#define IDI_TRAY_BUSY3 106
// The swap buttons of the colour rows.
#define IDI_SWAP 107
// The edge list's rows: arriving at and leaving each edge in turn (edge e
// arriving is IDI_EDGE_FIRST + 2e, leaving + 2e + 1).
#define IDI_EDGE_FIRST 108

// Cursors of a rearrange drag: moving and, with Ctrl, copying a button.
#define IDC_REARRANGE_MOVE 124
#define IDC_REARRANGE_COPY 125

// Menus
#define IDR_MENU_GENERAL 126
#define IDR_MENU_PAGE 127
#define IDR_MENU_SUBMENU 128
#define IDR_MENU_BUTTON 129
#define IDR_MENU_EMPTYCELL 130
#define IDR_MENU_DROPFOLDER 131
#define IDR_MENU_DROPDELETE 132
#define IDR_MENU_FOLDERMENU 133
#define IDR_MENU_TREE 134
#define IDR_MENU_EDGE 135

// Strings
#define IDS_LANG_VERSION 300
#define IDS_LANG_NAME 301
#define IDS_LANG_HELPFILE 302
#define IDS_LANG_FONT 303
#define IDS_PAGE_NAME 304
#define IDS_SUBMENU_NAME 305
#define IDS_SKIN_TITLE 310
#define IDS_SKIN_AUTHOR 311
#define IDS_TIP_SEARCH 312
#define IDS_TIP_PIN 313
#define IDS_SUSPEND_SCREENSAVER 322
#define IDS_TIP_CLOSE 527
#define IDS_TIP_VIEWMODE 647
#define IDS_FILTER_ALL 631
#define IDS_FILTER_PROGRAMS 632
#define IDS_FILTER_ICONS 633
#define IDS_FILTER_ICONLIBS 634
#define IDS_FILTER_SETTINGS 635
#define IDS_ERR_COM 648
#define IDS_ERR_BACKUP 649
#define IDS_ERR_ICONCACHE 650
#define IDS_ERR_DLLVERSION 651
#define IDS_ERR_DLLLOAD 652
#define IDS_ERR_HOOK 653
#define IDS_ERR_MEMORY 654
#define IDS_ERR_SAVE 655
#define IDS_ERR_UPDATE 657
#define IDS_ASK_TO_RELATIVE 658
#define IDS_ASK_TO_ABSOLUTE 659
#define IDS_ERR_LAST_PAGE 662
#define IDS_LIMIT_PAGES 663
#define IDS_LIMIT_ITEMS 664
#define IDS_SM_NONE 645
#define IDS_ASK_DELETE 665
#define IDS_NEW_FOLDER 646
#define IDS_ASK_DELETE_SELECTED 667
#define IDS_BAD_NEW_NAME 9200
#define IDS_PREVIOUS_BACKUP 682
#define IDS_UPDATING_ICONS 684
#define IDS_KEY_NONE 339
#define IDS_RUN_AS_USER 475
#define IDS_RUN_AS_ADMIN 476
#define IDS_CLIPBOARD_LAUNCH 477
#define IDS_OPEN 478
#define IDS_OPEN_EXPLORER 479
#define IDS_OPEN_AS_MENU 480
#define IDS_EMPTY_RECYCLEBIN 481
#define IDS_EXCLUDE_HISTORY 482
#define IDS_KEY_TIMES 569
#define IDS_ASK_LAUNCH_PAGE 660
#define IDS_ASK_LAUNCH_MENU 661
#define IDS_ASK_OPEN_MANY 668
#define IDS_ASK_DROP_MANY 669
#define IDS_UPDATING_FILES 685
#define IDS_FILEOP_FAILED 9600
#define IDS_ASK_SHUTDOWN 677
#define IDS_ASK_RESTART 678
#define IDS_ASK_SIGNOUT 679
#define IDS_ASK_SLEEP 680
#define IDS_ASK_HIBERNATE 681
#define IDS_RESTRICTED_ON 687
#define IDS_RESTRICTED_OFF 688
#define IDS_HOOKS_RELEASED 689
#define IDS_HOOKS_RESUMED 690

// Dialogs: the small dialogs and the sixteen options pages (164-179 in
// sheet order).
#define IDD_ABOUT 150
#define IDD_LANGUAGE 151
#define IDD_INITIAL_PAGE 163
#define IDD_PAGE_FIRST 164
#define IDD_PAGE_LAST 179
#define IDD_EDGE_RANGE 180
#define IDD_HOTKEY_LIST 184

// Dialog strings.
#define IDS_OPTIONS_CAPTION 308
#define IDS_ANTIALIAS 385
#define IDS_SHOW_WAY_FIRST 607          // 607-610: clicks, edges, circles, hot key
#define IDS_SHOW_POSITION_FIRST 611     // 611-615
#define IDS_STANDBY_POSITION_FIRST 616  // 616-620
#define IDS_TRAY_FILE_ICONS 656
#define IDS_SKIN_CLASSIC 309
#define IDS_CLICK 390
#define IDS_DOUBLE_CLICK 391
#define IDS_TRIPLE_CLICK 392
#define IDS_TRIGGER_FIRST 393   // 393-442: the 50 trigger texts
#define IDS_PLACE_FIRST 443     // 443-454: the 12 places
#define IDS_LAST_PAGE 483
#define IDS_SHOW_LAUNCHER 484
#define IDS_SUBMENU 644
#define IDS_ASK_DELETE_TRIGGER 673
#define IDS_NO_SHOW_TRIGGER 674
#define IDS_NEVER_SHOWN_RESTRICTED 675
#define IDS_FORCE_SHOW_HINT 676
