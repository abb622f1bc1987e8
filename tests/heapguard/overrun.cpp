// The heap checks' own test: each test writes eight bytes past the end of
// a block and frees it, as a fault would. Run one at a time, each must
// fail by the checks alone (the test itself asserts nothing).
#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Through a volatile pointer: the compiler may neither drop the stores nor
// refuse the overrun it can see.
void WritePast(void* block, size_t size) {
  volatile char* p = static_cast<char*>(block);
  for (size_t i = 0; i < size + 8; i++) p[i] = 'x';
}

TEST(HeapGuard, NewBlockOverrunByEightBytes) {
  char* block = new char[24];
  WritePast(block, 24);
  delete[] block;
}

TEST(HeapGuard, HeapBlockOverrunByEightBytes) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(nullptr, heap);
  void* block = HeapAlloc(heap, 0, 40);
  ASSERT_NE(nullptr, block);
  WritePast(block, 40);
  HeapFree(heap, 0, block);
  HeapDestroy(heap);
}

}  // namespace
