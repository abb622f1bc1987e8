// Another program writing a field at the worst moment, in one thread: the
// field changes right after every read of it. The pages of the record that
// hold the watched fields are guard pages; a read of a field is let through
// one instruction (single step), then the field takes its next value and
// the pages are guarded again. The record must lie in pages of its own
// (HookDataPages).
#pragma once
#include "hooklib/vnhook.h"
#include <string.h>
#include <vector>

// A SharedHookData in pages of its own, zero, freed with the object.
struct HookDataPages {
  SharedHookData* d = (SharedHookData*)VirtualAlloc(NULL, sizeof(SharedHookData),
                                                    MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ~HookDataPages() { VirtualFree(d, 0, MEM_RELEASE); }
  HookDataPages() = default;
  HookDataPages(const HookDataPages&) = delete;
  HookDataPages& operator=(const HookDataPages&) = delete;
};

class ChangingFields {
 public:
  // After its nth read, a field holds values[n - 1] (the last one from then on).
  struct Field {
    int32_t* at;
    std::vector<int32_t> values;
    int reads;
  };

  explicit ChangingFields(std::vector<Field> fields) : fields_(std::move(fields))
  {
    current_ = this;
    handler_ = AddVectoredExceptionHandler(1, Handle);
    Guard();
  }
  ~ChangingFields()
  {
    DWORD was;
    for (BYTE* page : Pages())
      VirtualProtect(page, 4096, PAGE_READWRITE, &was);
    RemoveVectoredExceptionHandler(handler_);
    current_ = nullptr;
  }
  ChangingFields(const ChangingFields&) = delete;
  ChangingFields& operator=(const ChangingFields&) = delete;

  int Reads(int field) const { return fields_[field].reads; }

 private:
  static inline ChangingFields* current_;
  std::vector<Field> fields_;
  void* handler_;
  Field* pending_ = nullptr;

  std::vector<BYTE*> Pages() const
  {
    std::vector<BYTE*> pages;
    for (const Field& f : fields_)
      pages.push_back((BYTE*)((UINT_PTR)f.at & ~(UINT_PTR)4095));
    return pages;
  }
  void Guard()
  {
    DWORD was;
    for (BYTE* page : Pages())
      VirtualProtect(page, 4096, PAGE_READWRITE | PAGE_GUARD, &was);
  }
  static LONG CALLBACK Handle(EXCEPTION_POINTERS* e)
  {
    ChangingFields* self = current_;
    DWORD code = e->ExceptionRecord->ExceptionCode;
    if (!self)
      return EXCEPTION_CONTINUE_SEARCH;
    if (code == STATUS_GUARD_PAGE_VIOLATION) {
      bool read = e->ExceptionRecord->ExceptionInformation[0] == 0;
      BYTE* at = (BYTE*)e->ExceptionRecord->ExceptionInformation[1];
      for (Field& f : self->fields_)
        if (read && at >= (BYTE*)f.at && at < (BYTE*)(f.at + 1))
          self->pending_ = &f;
      e->ContextRecord->EFlags |= 0x100;  // step over the access, then guard again
      return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (code == STATUS_SINGLE_STEP) {
      if (Field* f = self->pending_) {
        self->pending_ = nullptr;
        size_t n = (size_t)f->reads++;
        *f->at = f->values[n < f->values.size() ? n : f->values.size() - 1];
      }
      self->Guard();
      return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }
};
