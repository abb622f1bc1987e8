// A CF_HDROP block comes from another process (the clipboard, a drop): it
// is read with DragQueryFileW only after it was checked against its size.
#pragma once
#include <windows.h>

// 1 when bytes hold a DROPFILES whose name list starts behind the header and
// ends inside them: names with their terminators and one more terminator, in
// wide or narrow characters as its fWide says (an empty list is an empty
// name and the terminator: two of them).
int IsDropBlockValid(const void* block, SIZE_T bytes);
// The same for a global memory block, by its GlobalSize; 0 for none.
int CheckDropBlock(HGLOBAL block);
