// Completion of the destination field: the typed text kept a well-formed
// drive or UNC path, and a drop-down list of the existing sub-folders that
// match it, picked with the mouse or the keys.
#pragma once
#include <windows.h>

#include <string>

// Owned copies of texts in insertion order.
class CStringListW {
 public:
  virtual ~CStringListW() { RemoveAll(); }
  const wchar_t* Add(const wchar_t* text);
  void RemoveAll();
  const wchar_t* First();
  const wchar_t* Next();
  int Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  const wchar_t* Last() const;
  const wchar_t* RemoveFirst();
  bool Contains(const wchar_t* text) const;

 private:
  HGLOBAL block_ = nullptr;
  int count_ = 0, capacity_ = 0, cursor_ = 0;
  wchar_t** Items() const { return block_ ? (wchar_t**)GlobalLock(block_) : nullptr; }
  void Done() const {
    if (block_) GlobalUnlock(block_);
  }
};

// What a change of the field's text leads to (the pure part): the text to
// show, where the caret goes, whether it must be written back, and whether
// the doubled-backslash step was left out.
struct TypedDestination {
  std::wstring Text;
  int Caret;
  bool WriteBack;
};
TypedDestination FixTypedDestination(const std::wstring& typed, int caret);

// The visible sub-folders of text's folder that begin with its last part
// ("D:\Pro" lists D:\Program Files...); the count.
int CollectSubFolders(const std::wstring& text, CStringListW* out);

// The destination dialog's messages for its field editId.
void AutoCompleteOnEdit(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int editId);
// The next change of the field is the dialog's own writing.
void IgnoreNextEditChange();
// Closes the list; true when one was open.
bool CloseAutoComplete();
bool IsAutoCompleteOpen();
// The list window (tests).
HWND AutoCompleteList();
