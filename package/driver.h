// The package run: its own file or a named archive, the header's settings,
// the payload check, the destination, the extraction and then the command
// with its clean-up.
#pragma once
#include <windows.h>

#include "package/sfxheader.h"

extern SfxPayloadHeader g_SfxSettings;

// The destination as the user or the header gave it, made absolute against
// folder (the archive's, ending in '\'): 1 with out ending in '\', 0 when it
// holds characters no folder name may have or climbs above a root.
int NormaliseDestination(const wchar_t* destination, const wchar_t* folder, wchar_t* out, size_t units);

// Removes folder (with or without a trailing '\') and its sub-folders, and
// with withFiles the files in them, never following a junction or link
// (the link itself goes). 1 when nothing is left.
int RemoveFolderTree(const wchar_t* folder, bool withFiles);
// A new, empty folder of our own at folder (ending in '\'), after removing
// what an earlier run left there; when that stays, folder.1 ... folder.99.
// 1 with folder (units) set to the one made.
int MakeFreshFolder(wchar_t* folder, size_t units);

// CRC-32 of everything from start to the end of the file; with window (the
// "CRC checking..." one) its bar moves and its messages are handled.
uint32_t PayloadCrc(HANDLE file, int64_t start, HWND window = nullptr);
// The payload's check behind that window: the CRC, or 0 after a mismatch
// was reported.
uint32_t CheckPayloadCrc(HANDLE file, uint32_t expected, int64_t fileSize, int64_t start);

struct SfxRunResult {
  int Result;    // 1 extracted to the end (or the user declined the new folder), 0 refused, failed or nothing done
  int ExitCode;  // nonzero: the process ends with it (2: entries failed, nothing run)
};
// module: the program's own file. archive: empty in package mode.
// destination: from the command line, may be empty.
SfxRunResult RunSfx(const wchar_t* module, const wchar_t* archive, const wchar_t* destination);
// The process's exit code after run; parsed is the command line's result
// (-1 without one).
int SfxExitCode(const SfxRunResult& run, int parsed);

// Process starts the tests watch instead of making.
struct SfxProcessCalls {
  decltype(&CreateProcessW) CreateProcess;
};
extern SfxProcessCalls g_SfxProcess;

// Runs command (relative to folder, which ends in '\'); with wait, until it
// and any installer window it opened are gone. Nonzero when it started.
int RunAfterExtract(const wchar_t* command, const wchar_t* folder, bool wait);
// An installer's window (MSI, InstallShield, or titled "Setup"): className
// receives the class that matched (empty for the title), title "Setup" when
// the title matched; both at least 64 units.
HWND FindInstallerWindow(wchar_t* className, wchar_t* title);
