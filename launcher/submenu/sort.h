// Order of folder-menu entries: a whole-array sort that gives the same order
// as inserting the entries one by one.
#pragma once
#include <windows.h>

#include "submenu/records.h"

// The drive letter of a Computer-folder name: the character before the
// first ":)", or 0.
wchar_t DriveLetterOf(const wchar_t* name);
// The order of inserting items[0], items[1], ... one by one, each before the
// first placed entry it sorts ahead of by the key of bits (size and extension
// of a folder go by name), folders first unless mixed, entries whose data are
// needed and missing last; without the quadratic walk.
void SortSmItems(SmItem** items, int n, UINT bits, int computer);
