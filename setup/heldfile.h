// Files the elevated installer makes in the temporary folder, which the
// user may write too, for another program to read by name (SCHTASKS, the
// uninstaller's copy). Each is written under a fresh name, then held open
// for reading with only reading shared, after its bytes were found to be
// what was written: while the handle lives nobody can write, replace or
// delete it, and programs that only read can still open it.
#pragma once
#include <windows.h>

// Writes size bytes into a new file at path (an existing one, or a link
// planted there, fails) and holds it; INVALID_HANDLE_VALUE on any failure.
HANDLE WriteHeldFile(const wchar_t* path, const void* bytes, DWORD size);
// The same with the bytes of the file source.
HANDLE CopyToHeldFile(const wchar_t* source, const wchar_t* target);
// The handle of path, opened for reading with only reading shared, when it
// is a plain file that holds exactly size bytes equal to bytes; else
// INVALID_HANDLE_VALUE.
HANDLE HoldFileWithBytes(const wchar_t* path, const void* bytes, DWORD size);
