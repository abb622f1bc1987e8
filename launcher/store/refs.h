// Keeping every stored reference to a button or a list right when buttons
// and lists move, are renumbered or go away.
#pragma once

int ReplaceItemReferences(int list, int index, int newList, int newIndex, int set);
void FixupReferences(int list, int delta, int markMoved);
// FixupReferences(LIST_SUBMENU | n, -1, 0) for every n whose dead[n] is set,
// in one walk of the references: a page takes all its child menus along.
void FixupRemovedSubMenus(const unsigned char* dead, int count);
int ShiftItemIndices(int list, int first, int last, int delta);

// Removes every reference to a button of the given lists: the page `page`
// (-1 none) and the child menus whose dead[n] is set (dead may be null).
// One pass over all tables. Returns refs changed.
int RemoveListReferences(int page, const unsigned char* dead);

// Renumbers the references to the buttons of one list after its table was
// reordered: map[old index] = new index. Returns refs changed.
int RemapItemIndices(int list, const int* map, int count);
