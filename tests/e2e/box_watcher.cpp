#include "e2e/box_watcher.h"

#include <chrono>

namespace e2e {

namespace {

const DWORD kPassMs = 10;
// A box still up this long after its answer is answered again.
const DWORD kAnswerAgainMs = 1000;
const int kTextId = 0xFFFF;

// Characters of a printf conversion starting at f (just after the '%').
size_t ConversionLength(const wchar_t* f) {
  size_t n = 0;
  while (f[n] && wcschr(L"-+ #0123456789.*hlLIjzt", f[n])) ++n;
  return f[n] ? n + 1 : n;
}

// Literal characters of format matched when text is format with each
// conversion standing for any run of characters, and, unless whole, any
// text after it; -1 when it is not.
int MatchFormat(const wchar_t* f, const wchar_t* t, bool whole) {
  int literal = 0;
  while (*f) {
    if (*f == L'%' && f[1] == L'%') {
      if (*t != L'%') return -1;
      f += 2, ++t, ++literal;
    } else if (*f == L'%') {
      f += 1 + ConversionLength(f + 1);
      // The literal characters are the same whatever run the conversion
      // takes: the first run that lets the rest match will do.
      for (const wchar_t* at = t;; ++at) {
        int rest = MatchFormat(f, at, whole);
        if (rest >= 0) return literal + rest;
        if (!*at) return -1;
      }
    } else {
      if (*f != *t) return -1;
      ++f, ++t, ++literal;
    }
  }
  return whole && *t ? -1 : literal;
}

// A message box of the system: a dialog whose children are the buttons
// and the icon and text of a box, the text with id 0xFFFF. The launcher's
// own dialogs use 0xFFFF for their labels too, but always beside controls
// of their own.
BOOL CALLBACK NoteForeignControl(HWND child, LPARAM found) {
  int id = GetDlgCtrlID(child);
  wchar_t cls[16] = L"";
  GetClassNameW(child, cls, 16);
  bool button = !_wcsicmp(cls, L"Button") && id >= IDOK && id <= IDCONTINUE;
  bool label = !_wcsicmp(cls, L"Static") && (id == kTextId || id == 20 || id == 1088);
  if (button || label) return TRUE;
  *(bool*)found = true;
  return FALSE;
}

bool IsMessageBox(HWND w) {
  if (!GetDlgItem(w, kTextId)) return false;
  bool foreign = false;
  EnumChildWindows(w, NoteForeignControl, (LPARAM)&foreign);
  return !foreign;
}

BOOL CALLBACK NoteStringBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  if (IS_INTRESOURCE(name)) ((std::vector<WORD>*)found)->push_back((WORD)(ULONG_PTR)name);
  return TRUE;
}

// The box's button that changes nothing; 0 when it has none shown.
int QuietAnswer(HWND box) {
  for (int id : {IDCANCEL, IDNO, IDABORT, IDOK}) {
    HWND b = GetDlgItem(box, id);
    if (b && (GetWindowLongW(b, GWL_STYLE) & WS_VISIBLE)) return id;
  }
  return 0;
}

std::wstring Lower(std::wstring s) {
  if (!s.empty()) CharLowerBuffW(&s[0], (DWORD)s.size());
  return s;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

int MessageIdOfText(const std::wstring& text, const std::vector<std::pair<int, std::wstring>>& strings) {
  int best = 0, bestScore = 0;
  bool bestWhole = false;
  for (const auto& s : strings) {
    int score = MatchFormat(s.second.c_str(), text.c_str(), false);
    if (score <= 0) continue;
    // Of two with the same characters, the one that covers the whole text.
    bool whole = MatchFormat(s.second.c_str(), text.c_str(), true) >= 0;
    if (score > bestScore || (score == bestScore && whole && !bestWhole)) {
      best = s.first, bestScore = score, bestWhole = whole;
    }
  }
  return best;
}

std::vector<std::pair<int, std::wstring>> ReadStringTable(const std::wstring& module) {
  std::vector<std::pair<int, std::wstring>> out;
  HMODULE m = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!m) return out;
  std::vector<WORD> blocks;
  EnumResourceNamesW(m, RT_STRING, NoteStringBlock, (LONG_PTR)&blocks);
  // A block holds 16 strings, each its length and its characters.
  for (WORD block : blocks) {
    HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(block), RT_STRING);
    const WORD* p = r ? (const WORD*)LockResource(LoadResource(m, r)) : nullptr;
    if (!p) continue;
    const WORD* end = p + SizeofResource(m, r) / sizeof(WORD);
    for (int i = 0; i < 16 && p < end; ++i) {
      WORD n = *p++;
      if (n && p + n <= end) out.push_back({(block - 1) * 16 + i, std::wstring((const wchar_t*)p, n)});
      p += n;
    }
  }
  FreeLibrary(m);
  return out;
}

BoxWatcher::BoxWatcher(const std::wstring& folder, const std::wstring& log)
    : prefix_(Lower(folder) + L"\\"), log_(log) {
  thread_ = std::thread([this] { Run(); });
}

BoxWatcher::~BoxWatcher() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  for (auto& p : processes_) CloseHandle(p.second.Handle);
}

bool BoxWatcher::Sync(DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  unsigned long long want = started_ + 1;
  asked_ = true;
  wake_.notify_all();
  return passed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return done_ >= want; });
}

bool BoxWatcher::WaitClosed(DWORD timeoutMs) {
  for (DWORD start = GetTickCount();; Sleep(kPassMs)) {
    if (!Sync(timeoutMs)) return false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!open_) return true;
    }
    if (GetTickCount() - start >= timeoutMs) return false;
  }
}

int BoxWatcher::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  return count_;
}

void BoxWatcher::SetAnswering(bool on) {
  std::lock_guard<std::mutex> hold(lock_);
  answering_ = on;
}

void BoxWatcher::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_) {
    unsigned long long pass = ++started_;
    asked_ = false;
    hold.unlock();
    Pass();
    hold.lock();
    done_ = pass;
    passed_.notify_all();
    wake_.wait_for(hold, std::chrono::milliseconds(kPassMs), [&] { return stop_ || asked_; });
  }
}

const BoxWatcher::Process* BoxWatcher::Watched(DWORD pid) {
  auto at = processes_.find(pid);
  // An ended process's id may come back for another once we let go of it.
  if (at != processes_.end() && WaitForSingleObject(at->second.Handle, 0) == WAIT_OBJECT_0) {
    CloseHandle(at->second.Handle);
    processes_.erase(at);
    at = processes_.end();
  }
  if (at == processes_.end()) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!h) return nullptr;
    Process p;
    p.Handle = h;
    wchar_t image[MAX_PATH];
    DWORD n = MAX_PATH;
    if (QueryFullProcessImageNameW(h, 0, image, &n) && Lower(image).compare(0, prefix_.size(), prefix_) == 0)
      p.Image = image;
    at = processes_.emplace(pid, p).first;
  }
  return at->second.Image.empty() ? nullptr : &at->second;
}

const std::vector<std::pair<int, std::wstring>>& BoxWatcher::StringsOf(const std::wstring& image) {
  auto at = strings_.find(image);
  if (at != strings_.end()) return at->second;
  std::vector<std::pair<int, std::wstring>> all = ReadStringTable(image);
  std::wstring languages = FolderOf(image) + L"\\Languages\\";
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((languages + L"*.dll").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::vector<std::pair<int, std::wstring>> more = ReadStringTable(languages + fd.cFileName);
      all.insert(all.end(), more.begin(), more.end());
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  return strings_[image] = all;
}

void BoxWatcher::Record(HWND box, const std::wstring& image) {
  wchar_t text[4096] = L"";
  InternalGetWindowText(GetDlgItem(box, kTextId), text, 4096);
  int id = MessageIdOfText(text, StringsOf(image));
  std::string line;
  if (id) {
    line = std::to_string(id);
  } else {
    char utf8[4 * 4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    line = "?" + std::string(utf8, n > 0 ? n - 1 : 0);
  }
  line += "\r\n";
  // The test may be reading the log this instant: try again until it lets go.
  for (DWORD start = GetTickCount();; Sleep(1)) {
    HANDLE f = CreateFileW(log_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD put;
      WriteFile(f, line.data(), (DWORD)line.size(), &put, nullptr);
      CloseHandle(f);
      break;
    }
    if (GetTickCount() - start > 5000) break;
  }
  std::lock_guard<std::mutex> hold(lock_);
  ++count_;
}

void BoxWatcher::Pass() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!answering_) return;
  }
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
    // Shown once its text is in place.
    if (!IsWindowVisible(w)) continue;
    DWORD now = GetTickCount();
    auto at = answered_.find(w);
    if (at != answered_.end()) {
      if (now - at->second < kAnswerAgainMs) continue;
    } else {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      const Process* p = Watched(pid);
      if (!p || !IsMessageBox(w)) continue;
      Record(w, p->Image);
    }
    answered_[w] = now;
    int id = QuietAnswer(w);
    if (id) PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(w, id));
  }
  // A box is closed once destroyed: its program then has the answer, and
  // the handle may come back for another window.
  for (auto at = answered_.begin(); at != answered_.end();) at = IsWindow(at->first) ? std::next(at) : answered_.erase(at);
  std::lock_guard<std::mutex> hold(lock_);
  open_ = answered_.size();
}

}  // namespace e2e
