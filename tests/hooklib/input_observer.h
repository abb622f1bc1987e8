// Low-level hooks of the test's own that note every mouse button and key
// event that reaches them. Installed before the library's hooks, they run
// after them (the newest hook runs first): they see what the library passes
// on, the input it sends itself among it (marked with INJECT_SIGNATURE),
// and nothing it swallows. They run on the thread that makes the object,
// which must pump messages.
#pragma once
#include "hooklib/vnhook.h"
#include <vector>

struct ObservedInput {
  bool key;        // else a mouse event
  UINT msg;        // WM_KEYDOWN..., WM_LBUTTONDOWN...
  DWORD vk;        // keys: the virtual key
  POINT pt;        // mouse: the point
  DWORD mouseData;
  bool injected;   // marked as the library's own
};

class InputObserver {
 public:
  InputObserver()
  {
    current_ = this;
    mouse_ = SetWindowsHookExW(WH_MOUSE_LL, MouseProc, GetModuleHandleW(NULL), 0);
    keyboard_ = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardProc, GetModuleHandleW(NULL), 0);
  }
  ~InputObserver()
  {
    if (mouse_)
      UnhookWindowsHookEx(mouse_);
    if (keyboard_)
      UnhookWindowsHookEx(keyboard_);
    current_ = nullptr;
  }
  InputObserver(const InputObserver&) = delete;
  InputObserver& operator=(const InputObserver&) = delete;

  bool Installed() const { return mouse_ && keyboard_; }
  std::vector<ObservedInput> seen;

  // The library's own input among what was seen.
  std::vector<ObservedInput> Injected() const
  {
    std::vector<ObservedInput> out;
    for (const ObservedInput& i : seen)
      if (i.injected)
        out.push_back(i);
    return out;
  }

 private:
  static inline InputObserver* current_;
  HHOOK mouse_ = NULL, keyboard_ = NULL;

  static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam)
  {
    if (code == HC_ACTION && current_ && wParam != WM_MOUSEMOVE) {
      const MSLLHOOKSTRUCT* m = (const MSLLHOOKSTRUCT*)lParam;
      current_->seen.push_back({false, (UINT)wParam, 0, m->pt, m->mouseData,
                                IsInjectSignature(m->dwExtraInfo)});
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
  }
  static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam)
  {
    if (code == HC_ACTION && current_) {
      const KBDLLHOOKSTRUCT* k = (const KBDLLHOOKSTRUCT*)lParam;
      current_->seen.push_back({true, (UINT)wParam, k->vkCode, {0, 0}, 0,
                                IsInjectSignature(k->dwExtraInfo)});
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
  }
};
