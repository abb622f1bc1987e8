// The heap checks' own test: each test writes into a block after its free
// and then allocates, as a program goes on doing. Run one at a time, each
// must fail by the checks alone (the test itself asserts nothing).
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

namespace {

void WriteInto(void* block, size_t size) {
  volatile char* p = static_cast<char*>(block);
  for (size_t i = 0; i < size; i++) p[i] = 'x';
}

// The later allocations live on until the program ends, past the checks
// after the test.
std::vector<std::unique_ptr<char[]>> g_Later;

struct HeapBlocks {
  std::vector<void*> Blocks;
  ~HeapBlocks() {
    for (void* p : Blocks) HeapFree(GetProcessHeap(), 0, p);
  }
} g_LaterOnHeap;

TEST(HeapGuard, NewBlockWrittenAfterItsDelete) {
  char* block = new char[64];
  delete[] block;
  WriteInto(block, 64);
  for (int i = 0; i < 2000; i++) g_Later.emplace_back(new char[16 + i % 100]);
}

TEST(HeapGuard, HeapBlockWrittenAfterItsFree) {
  HANDLE heap = GetProcessHeap();
  void* block = HeapAlloc(heap, 0, 64);
  ASSERT_NE(nullptr, block);
  HeapFree(heap, 0, block);
  WriteInto(block, 64);
  for (int i = 0; i < 2000; i++) g_LaterOnHeap.Blocks.push_back(HeapAlloc(heap, 0, 16 + i % 100));
}

}  // namespace
