// The message boxes of programs under test, seen from the test process: a
// thread finds every box that a process of a watched folder shows, notes
// its string id in a log file and answers it with the button that changes
// nothing (Cancel, else No, else Abort, else OK), unless told to leave them.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// The string id whose text the box text is, from the strings of the
// program and of the language libraries beside it (Languages\*.dll): a
// string's printf conversions stand for any text, and text may follow it
// (a hint added after the message). The string with the most characters
// in common wins; 0 when none matches.
int MessageIdOfText(const std::wstring& text, const std::vector<std::pair<int, std::wstring>>& strings);
// Every string of a program's or library's string table, as (id, text).
std::vector<std::pair<int, std::wstring>> ReadStringTable(const std::wstring& module);

class BoxWatcher {
 public:
  // Watches the processes whose program lies below folder (its own folder
  // too, which the launcher and the helper it starts share); the log gets
  // one line per box, "<id>\r\n", or "?<text>\r\n" for a text of no string.
  BoxWatcher(const std::wstring& folder, const std::wstring& log);
  ~BoxWatcher();
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  // Returns once a look at the screen that began after the call is over:
  // every box up at the call is then in the log. False on timeout.
  bool Sync(DWORD timeoutMs = 10000);
  // Returns once every box seen is closed (its program has its answer).
  // False on timeout.
  bool WaitClosed(DWORD timeoutMs = 10000);
  // Boxes seen so far.
  int Count();
  // Off: the boxes are left alone, neither answered nor noted, for the
  // test to answer as a user would (keys, clicks).
  void SetAnswering(bool on);

 private:
  struct Process {
    HANDLE Handle = nullptr;
    std::wstring Image;  // empty for a process not watched
  };
  void Run();
  void Pass();
  const Process* Watched(DWORD pid);
  void Record(HWND box, const std::wstring& image);
  const std::vector<std::pair<int, std::wstring>>& StringsOf(const std::wstring& image);

  std::wstring prefix_;  // folder + "\\", lower case
  std::wstring log_;
  std::mutex lock_;
  std::condition_variable wake_, passed_;
  unsigned long long started_ = 0, done_ = 0;
  bool asked_ = false, stop_ = false, answering_ = true;
  int count_ = 0;
  size_t open_ = 0;  // boxes answered that still exist
  // Touched by the thread only.
  std::map<DWORD, Process> processes_;
  std::map<HWND, DWORD> answered_;  // box, when it was last answered; until it is destroyed
  std::map<std::wstring, std::vector<std::pair<int, std::wstring>>> strings_;
  std::thread thread_;
};

}  // namespace e2e
