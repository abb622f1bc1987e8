// The start-up benchmark's baseline: a window program that registers one
// class, makes one window and runs a message loop, importing only kernel32
// and user32. It is started from the launcher's folder the same way, so
// that the two differ by what the launcher itself does.
#include <windows.h>

static LRESULT CALLBACK BareProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(w, m, wp, lp);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc = {sizeof wc};
  wc.lpfnWndProc = BareProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"VnBenchBareWindow";
  if (!RegisterClassExW(&wc)) return 1;
  if (!CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName, L"bare", WS_POPUP, 0, 0, 1, 1, nullptr,
                       nullptr, instance, nullptr))
    return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
