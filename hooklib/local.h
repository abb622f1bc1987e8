// What this process alone decides with, and how a value of the session's
// hook data is read. The data can be written by any program of the user at
// any moment: a reader takes each value once with ReadOnce, checks the copy
// and uses nothing else. Which key is sent, where a click goes and which
// window gets the low-level hooks' messages never come from it.
#pragma once
#include "hooklib/vnhook.h"
#include <type_traits>

// One read of a value another program may be writing. The compiler must
// not read the field again in place of the copy. A record is read word by
// word (each word once; the copy may be torn, which the caller checks like
// any other value).
template <typename T>
inline T ReadOnce(const T& shared)
{
  static_assert(std::is_trivially_copyable<T>::value, "plain values only");
  if constexpr (std::is_scalar<T>::value) {
    return *(const volatile T*)&shared;
  } else {
    static_assert(sizeof(T) % sizeof(uint32_t) == 0 && alignof(T) >= alignof(uint32_t),
                  "records of whole words");
    uint32_t words[sizeof(T) / sizeof(uint32_t)];
    for (size_t i = 0; i < sizeof(T) / sizeof(uint32_t); i++)
      words[i] = ((const volatile uint32_t*)&shared)[i];
    T copy;
    __builtin_memcpy(&copy, words, sizeof(T));
    return copy;
  }
}

// Per process. The low-level hooks' click, key and circle sequences (only
// this process sees their input); the hot-key detector's held-back key and
// the row it answers at the next key-up; the click held back for a double
// or triple click (replayed by this process's timer, at this process's
// point); the popup menu to close at the next right-button-up; the hooks
// this process set and the windows they post to.
struct HookLocal {
  HookSequences sequences;
  BYTE pendingKey;          // key-down held back, 0 = none
  int32_t deferredHotKey;   // row + 1 posted at the next key-up, 0 = none
  int32_t heldBackButton;   // MOUSEBIT_MIDDLE, _X1 or _X2 held back, 0 = none
  int32_t replayClicks;     // 1 or 2
  POINT replayPos;
  LONG heldBackSerial;      // the sequences' replaySerial when it was held back
  bool closeMenuAtRightUp;
  // The hooks this process set, and the windows they post to. Only these
  // handles are ever removed here.
  HHOOK mouseHook;
  HHOOK keyboardHook;
  HWND mouseTarget;
  HWND keyboardTarget;
};
extern HookLocal g_HookLocal;

// The sequences a hook goes on with: this process's for a low-level hook,
// the data's for an ordinary one.
inline HookSequences* HookSequencesOf(SharedHookData* d, bool lowLevel)
{
  return lowLevel ? &g_HookLocal.sequences : &d->sequences;
}

// The window a hook posts to: for a low-level hook the one given to it in
// this process; for an ordinary hook the one the data names, read once and
// taken only when it is a launcher window. NULL = post nothing.
HWND MouseHookTarget(const SharedHookData* d, bool lowLevel);
HWND KeyboardHookTarget(const SharedHookData* d, bool lowLevel);
