#include "core/dropblock.h"

#include <shlobj.h>

int IsDropBlockValid(const void* block, SIZE_T bytes) {
  if (!block || bytes < sizeof(DROPFILES)) return 0;
  const DROPFILES* header = (const DROPFILES*)block;
  const BYTE* p = (const BYTE*)block;
  const SIZE_T unit = header->fWide ? sizeof(wchar_t) : 1;
  SIZE_T at = header->pFiles;
  if (at < sizeof(DROPFILES) || at >= bytes) return 0;
  // DragQueryFileW skips to a name's terminator and looks at the unit after
  // it: the list ends at the first terminator that follows another one.
  bool afterTerminator = false;
  for (; bytes - at >= unit; at += unit) {
    bool terminator = p[at] == 0 && (unit == 1 || p[at + 1] == 0);
    if (terminator && afterTerminator) return 1;
    afterTerminator = terminator;
  }
  return 0;
}

int CheckDropBlock(HGLOBAL block) {
  if (!block) return 0;
  SIZE_T bytes = GlobalSize(block);
  const void* p = GlobalLock(block);
  if (!p) return 0;
  int ok = IsDropBlockValid(p, bytes);
  GlobalUnlock(block);
  return ok;
}
