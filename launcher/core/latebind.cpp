// The binder of the libraries linked to be loaded at their first call: a
// thunk of the delay-import table lands here with the descriptor of its
// library and the table slot to fill, and jumps to what comes back.
//
// The C runtime's binder lets the float argument registers go, so on
// x86-64 a first call with a float argument received garbage; this one
// keeps XMM0-3 across the binding. (On x86 every argument is on the stack.)
#include <windows.h>
#include <delayimp.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

// A system library or function missing ends the program as the loader
// would have at start, had it been bound then.
static void ExitUnbound(const char* dll, const char* function) {
  wchar_t text[400];
  if (function) wsprintfW(text, L"%hs could not be found in %hs.", function, dll);
  else wsprintfW(text, L"%hs could not be loaded.", dll);
  FatalAppExitW(0, text);
}

extern "C" FARPROC VnBindLateImport(const ImgDelayDescr* d, FARPROC* slot) {
  BYTE* base = reinterpret_cast<BYTE*>(&__ImageBase);
  const char* dll = reinterpret_cast<const char*>(base + d->rvaDLLName);
  HMODULE* held = reinterpret_cast<HMODULE*>(base + d->rvaHmod);
  FARPROC* table = reinterpret_cast<FARPROC*>(base + d->rvaIAT);
  const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->rvaINT);

  // Two threads may bind functions of one library at once: each load
  // counts, the one stored first is kept.
  HMODULE m = static_cast<HMODULE>(InterlockedCompareExchangePointer(reinterpret_cast<void**>(held), nullptr, nullptr));
  if (!m) {
    HMODULE loaded = LoadLibraryA(dll);
    if (!loaded) ExitUnbound(dll, nullptr);
    m = static_cast<HMODULE>(
        InterlockedCompareExchangePointer(reinterpret_cast<void**>(held), loaded, nullptr));
    if (m) FreeLibrary(loaded);
    else m = loaded;
  }
  const IMAGE_THUNK_DATA& entry = names[slot - table];
  FARPROC f;
  const char* name = nullptr;
  if (IMAGE_SNAP_BY_ORDINAL(entry.u1.Ordinal)) {
    f = GetProcAddress(m, MAKEINTRESOURCEA(IMAGE_ORDINAL(entry.u1.Ordinal)));
  } else {
    name = reinterpret_cast<const char*>(
        reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + entry.u1.AddressOfData)->Name);
    f = GetProcAddress(m, name);
  }
  if (!f) ExitUnbound(dll, name ? name : "A function");
  InterlockedExchangePointer(reinterpret_cast<void**>(slot), reinterpret_cast<void*>(f));
  return f;
}

#if defined(__x86_64__)
// The thunk keeps RCX, RDX, R8 and R9; XMM0-3 are kept here. On entry RSP
// is 8 past a 16-byte boundary, so 0x68 bytes leave the saves aligned.
asm(R"(
  .text
  .globl __delayLoadHelper2
  .def __delayLoadHelper2; .scl 2; .type 32; .endef
  .seh_proc __delayLoadHelper2
__delayLoadHelper2:
  subq $0x68, %rsp
  .seh_stackalloc 0x68
  .seh_endprologue
  movdqa %xmm0, 0x20(%rsp)
  movdqa %xmm1, 0x30(%rsp)
  movdqa %xmm2, 0x40(%rsp)
  movdqa %xmm3, 0x50(%rsp)
  call VnBindLateImport
  movdqa 0x20(%rsp), %xmm0
  movdqa 0x30(%rsp), %xmm1
  movdqa 0x40(%rsp), %xmm2
  movdqa 0x50(%rsp), %xmm3
  addq $0x68, %rsp
  ret
  .seh_endproc
)");
#else
extern "C" FARPROC WINAPI __delayLoadHelper2(const ImgDelayDescr* d, FARPROC* slot) {
  return VnBindLateImport(d, slot);
}
#endif
