// [Pages] and [SubMenus] of Vantrel.ini: the pages, child menus and their
// buttons as stored, at the end of the settings file.
#pragma once
#include <windows.h>

#include <vector>

#include "store/ini.h"
#include "store/sectionscan.h"

// Fills the (empty) item store from text. 1 read; 0 out of memory (654 was
// shown); -1 no page list with a Count of 1 to 100. headers: every section
// header of text, gathered by the caller (CollectHeaders), and textEnd the
// end it returned; null: gathered here.
int ReadPageSections(const wchar_t* text, const std::vector<IniHeader>* headers = nullptr,
                     const wchar_t* textEnd = nullptr);
int WritePageSections(IniFile* file);
