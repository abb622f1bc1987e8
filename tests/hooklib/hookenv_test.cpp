#include "hooklib/hookenv.h"
#include <gtest/gtest.h>

namespace {

// Every platform call of the hook logic has its real function from the
// start: an entry added without one would be called as null in every
// program the library runs in.
TEST(HookEnv, EveryEntryHasItsRealCall)
{
  static_assert(sizeof(HookEnv) % sizeof(void*) == 0, "a table of function pointers");
  void* entries[sizeof(HookEnv) / sizeof(void*)];
  memcpy(entries, &g_HookEnv, sizeof(entries));
  for (size_t i = 0; i < sizeof(entries) / sizeof(entries[0]); i++)
    EXPECT_NE(nullptr, entries[i]) << "entry " << i;
}

}  // namespace
