// Heap checks of every test program (compiled into each, so that a suite
// with its own main has them too). An overrun or a write after free shows
// no sign when it happens, and the program it damages may crash much later,
// in another test or not at all:
// - each block is checked as it is freed (x86-64, where the tests run: the
//   link sends free, realloc, HeapFree and HeapReAlloc here first). Wine
//   fills a freed block, which would wipe out the damage past its end;
// - after each test every heap of the process is checked, which finds a
//   freed block written into while Wine still holds it back, and damage to
//   blocks still in use.
// Wine prints what it found (err:heap:...), and the test fails.
#include <gtest/gtest.h>
#include <malloc.h>
#include <windows.h>

#include <vector>

namespace {

volatile LONG g_DamagedFrees;

#ifdef _WIN64
void CheckBeforeFree(HANDLE heap, DWORD flags, const void* block) {
  if (block && !HeapValidate(heap, flags & HEAP_NO_SERIALIZE, block)) InterlockedIncrement(&g_DamagedFrees);
}

// No guarded static: the guard's lock may itself free memory.
HANDLE CrtHeap() {
  static HANDLE heap;
  if (!heap) heap = (HANDLE)_get_heap_handle();
  return heap;
}
#endif

std::vector<HANDLE> ProcessHeaps() {
  std::vector<HANDLE> heaps(64);
  for (;;) {
    DWORD n = GetProcessHeaps((DWORD)heaps.size(), heaps.data());
    if (n <= heaps.size()) {
      heaps.resize(n);
      return heaps;
    }
    heaps.resize(n + 16);
  }
}

bool IsProcessHeap(HANDLE heap) {
  for (HANDLE h : ProcessHeaps())
    if (h == heap) return true;
  return false;
}

class HeapCheckAfterEachTest : public ::testing::EmptyTestEventListener {
  // Runs before the result printer's end of the test (listeners end in
  // reverse order), so the failure is printed with the test.
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (LONG damaged = InterlockedExchange(&g_DamagedFrees, 0))
      ADD_FAILURE() << damaged << " block(s) freed damaged during the test: written past their end, "
                    << "or not a block of the heap they were given back to";
    for (HANDLE heap : ProcessHeaps()) {
      if (HeapValidate(heap, 0, nullptr)) continue;
      // A heap another thread destroyed meanwhile is no longer listed.
      if (!IsProcessHeap(heap)) continue;
      ADD_FAILURE() << "heap " << heap << (heap == GetProcessHeap() ? " (the process heap)" : "")
                    << " is corrupt after the test: a block was written past its end or after its free";
    }
  }
};

[[maybe_unused]] const bool kHeapCheckRegistered =
    (::testing::UnitTest::GetInstance()->listeners().Append(new HeapCheckAfterEachTest), true);

}  // namespace

#ifdef _WIN64
extern "C" {
void __real_free(void* block);
void* __real_realloc(void* block, size_t size);
BOOL __real_HeapFree(HANDLE heap, DWORD flags, LPVOID block);
LPVOID __real_HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size);

void __wrap_free(void* block) {
  CheckBeforeFree(CrtHeap(), 0, block);
  __real_free(block);
}

void* __wrap_realloc(void* block, size_t size) {
  CheckBeforeFree(CrtHeap(), 0, block);
  return __real_realloc(block, size);
}

BOOL __wrap_HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  CheckBeforeFree(heap, flags, block);
  return __real_HeapFree(heap, flags, block);
}

LPVOID __wrap_HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T size) {
  CheckBeforeFree(heap, flags, block);
  return __real_HeapReAlloc(heap, flags, block, size);
}
}
#endif
