/* The test build's sample plug-in, built from the public header alone. It
   writes every event it receives, and the answers of the services it calls,
   as lines to "<its own path>.log". Variants by definition:
   SAMPLE_VERSION (PE_QUERY answer), SAMPLE_INIT_RESULT, SAMPLE_NO_EXPORT,
   SAMPLE_HEAP_CAPTION (the caption it lends is heap text, handed over as
   the handler's last act and freed when it leaves). */
#ifndef SAMPLE_NO_EXPORT
#define VN_PLUGIN_EXPORT
#endif
#include "vnplugin.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tlhelp32.h>
#include <wchar.h>

#ifndef SAMPLE_VERSION
#define SAMPLE_VERSION VN_PLUGIN_VERSION
#endif
#ifndef SAMPLE_INIT_RESULT
#define SAMPLE_INIT_RESULT 1
#endif

static const PluginServices* s_svc;
static int s_index = -1;
static wchar_t s_log[MAX_PATH + 8];
static wchar_t s_caption[64] = L"Sample plug-in caption";
#ifdef SAMPLE_HEAP_CAPTION
static wchar_t* s_heapCaption;

/* The call to the service is the handler's last act: optimised into a tail
   call, the service sees the launcher's return address, not ours. */
static int LendHeapCaption(void) {
  if (!s_heapCaption) s_heapCaption = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, sizeof s_caption);
  if (!s_heapCaption || !s_svc || !s_svc->SetCaptionText) return 1;
  wcscpy(s_heapCaption, L"Heap caption");
  return s_svc->SetCaptionText(s_heapCaption, 0);
}
#endif

static void Note(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line - 2, format, args);
  va_end(args);
  if (n < 0) return;
  if (n > (int)sizeof line - 3) n = (int)sizeof line - 3;
  line[n++] = '\r';
  line[n++] = '\n';
  /* A test reading the log meanwhile may hold it without write sharing. */
  HANDLE f = INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < 400 && f == INVALID_HANDLE_VALUE; tries++) {
    f = CreateFileW(s_log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
    if (f == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) Sleep(5);
    else if (f == INVALID_HANDLE_VALUE) return;
  }
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(f, line, (DWORD)n, &written, NULL);
  CloseHandle(f);
}

static void NoteText(const char* what, const wchar_t* text) {
  char utf8[600];
  if (!text) {
    Note("%s (null)", what);
    return;
  }
  if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL)) utf8[0] = 0;
  Note("%s %s", what, utf8);
}

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID unused) {
  (void)unused;
  if (reason == DLL_PROCESS_ATTACH) {
    DWORD n = GetModuleFileNameW(self, s_log, MAX_PATH);
    if (n && n < MAX_PATH) wcscat(s_log, L".log");
  }
  return TRUE;
}

/* What the services answer at PE_INIT, and the data the plug-in keeps:
   a start counter and a text holding '[' in the file. */
static void CallServicesAtInit(void) {
  if (!s_svc) return;
  Note("svc version %08lx", s_svc->GetLauncherVersion ? (unsigned long)s_svc->GetLauncherVersion() : 0ul);
  HMODULE launcher = NULL;
  HWND main = s_svc->GetMainWindow ? s_svc->GetMainWindow(&launcher) : NULL;
  Note("svc window %d module %d", main != NULL && IsWindow(main), launcher == GetModuleHandleW(NULL));
  Note("svc pages %d current %d", s_svc->GetPageCount(), s_svc->GetCurrentPage());
  NoteText("svc datafolder", s_svc->GetDataFolder());
  NoteText("svc skins", s_svc->GetSkinsFolder());
  Note("svc slot07 %d slot51 %d", s_svc->Reserved0[0] != NULL, s_svc->Reserved5[0] != NULL);
  int starts = s_svc->GetPluginIntValue(s_index, L"Counters", L"Starts", 0);
  s_svc->SetPluginIntValue(s_index, L"Counters", L"Starts", starts + 1);
  s_svc->SetPluginStrValue(s_index, NULL, L"Name", L"Sample [one]");
  Note("svc starts %d", starts + 1);
  Note("svc badkey %d", s_svc->SetPluginIntValue(s_index, L"Counters", L"a=b", 1));
  Note("svc wrongindex %d", s_svc->GetPluginIntValue(s_index + 100, NULL, L"Name", -7));
  /* Offers an item in Register Item's list (a probe has no index to name). */
  Note("svc description %d", s_svc->SetPluginDescription(s_index, L"Sample item"));
}

/* What runs in the launcher when the plug-in comes and when it leaves:
   whether the hook library is loaded, and the module each other thread
   started in ("-" when it cannot be told), sorted. */
typedef LONG(WINAPI* QueryThreadFn)(HANDLE, int, PVOID, ULONG, PULONG);

static int CompareNames(const void* a, const void* b) { return strcmp((const char*)a, (const char*)b); }

static void NoteWhatRuns(const char* when) {
  static char names[64][32];
  int count = 0;
  QueryThreadFn query = (QueryThreadFn)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread");
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 te;
  te.dwSize = sizeof te;
  for (BOOL more = snap != INVALID_HANDLE_VALUE && Thread32First(snap, &te); more && count < 64;
       more = Thread32Next(snap, &te)) {
    if (te.th32OwnerProcessID != GetCurrentProcessId() || te.th32ThreadID == GetCurrentThreadId()) continue;
    /* One that cannot be opened has ended since the list was taken. */
    HANDLE t = OpenThread(THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID);
    if (!t) continue;
    strcpy(names[count], "-");
    void* start = NULL;
    HMODULE module = NULL;
    /* 9: the thread's start address as its creator gave it; a thread
       only just made tells it once it runs. */
    for (int tries = 0; query && !start && tries < 100; tries++)
      if (query(t, 9, &start, sizeof start, NULL) != 0 || !start) Sleep(10);
    if (start &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (LPCWSTR)start, &module)) {
      char path[MAX_PATH];
      DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
      if (n && n < MAX_PATH) {
        const char* base = strrchr(path, '\\');
        lstrcpynA(names[count], base ? base + 1 : path, (int)sizeof names[0]);
        CharLowerA(names[count]);
      }
    }
    CloseHandle(t);
    count++;
  }
  if (snap != INVALID_HANDLE_VALUE) CloseHandle(snap);
  qsort(names, (size_t)count, sizeof names[0], CompareNames);
  char line[64 * 33 + 1] = "";
  for (int i = 0; i < count; i++) {
    strcat(line, " ");
    strcat(line, names[i]);
  }
  Note("%s hooklib %d threads%s", when, GetModuleHandleW(L"VnHook.dll") != NULL, line);
}

/* A handler of event 6 or 7 or of the hidden notice that runs the thread's
   messages, as a dialog of its own would, while the test's event
   "VnSamplePump<event>-<process id>" exists. */
static void PumpIfAsked(UINT event) {
  wchar_t name[64] = L"";
  _snwprintf(name, 63, L"VnSamplePump%u-%lu", event, (unsigned long)GetCurrentProcessId());
  HANDLE asked = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (!asked) return;
  CloseHandle(asked);
  MSG m;
  while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  Note("pumped %u", event);
}

/* A new item of the plug-in gets its first value from a thread of the
   plug-in's own, which the handler waits for (bounded, so that a launcher
   that holds its store meanwhile is told of, not hung). */
static DWORD WINAPI SetFirstItemValue(LPVOID ref) {
  int ok = s_svc && s_svc->SetItemPluginInt && s_svc->SetItemPluginInt((VnItemRef)(INT_PTR)ref, 0, 77);
  Note("item value set %d", ok);
  return 0;
}

static void PrepareItem(VnItemRef ref) {
  HANDLE t = CreateThread(NULL, 0, SetFirstItemValue, (LPVOID)(INT_PTR)ref, 0, NULL);
  DWORD waited = t ? WaitForSingleObject(t, 3000) : WAIT_FAILED;
  if (t) CloseHandle(t);
  Note("prepared %d %s", (int)ref, waited == WAIT_OBJECT_0 ? "after its thread" : "without its thread");
}

#ifdef SAMPLE_NO_EXPORT
/* No entry point under the expected name. */
__declspec(dllexport) int VNAPI SomethingElse(UINT event, INT_PTR arg1, INT_PTR arg2);
int VNAPI SomethingElse(UINT event, INT_PTR arg1, INT_PTR arg2) {
#else
int VNAPI VnPluginEventHandler(UINT event, INT_PTR arg1, INT_PTR arg2) {
#endif
  Note("event %x %ld %ld", event, (long)(event == PE_INIT ? arg1 : (event == PE_QUERY ? 0 : arg1)),
       (long)(event == PE_INIT || event == PE_QUERY ? 0 : arg2));
  switch (event) {
    case PE_QUERY: {
      wchar_t* name = (wchar_t*)arg1;
      /* Fills the whole buffer: the host must not read past it. */
      for (int i = 0; i < (int)arg2; i++) name[i] = L'S';
      return (int)SAMPLE_VERSION;
    }
    case PE_INIT:
      s_index = (int)arg1;
      s_svc = (const PluginServices*)arg2;
      if (SAMPLE_INIT_RESULT) CallServicesAtInit();
      NoteWhatRuns("init");
      return SAMPLE_INIT_RESULT;
    case PE_RENUMBER:
      s_index = (int)arg1;
      return 1;
    case PE_UNLOAD:
      NoteWhatRuns("unload");
#ifdef SAMPLE_HEAP_CAPTION
      if (s_heapCaption) {
        /* What a caption still pointing here would draw. */
        wcscpy(s_heapCaption, L"freed");
        HeapFree(GetProcessHeap(), 0, s_heapCaption);
        s_heapCaption = NULL;
      }
#endif
      return 1;
    case PE_ITEMPREPARE:
      PrepareItem((VnItemRef)arg1);
      return 1;
    case PE_ITEMLAUNCH:
      PumpIfAsked(event);
      return 1;
    case PE_ITEMEXECUTE: {
      PumpIfAsked(event);
      /* A test may hold the call open to unload the plug-in meanwhile: it
         hears that the call is inside, and lets it go when it is done. */
      HANDLE inside = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"VnSampleInsideExecute");
      HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, L"VnSampleReleaseExecute");
      if (inside) {
        SetEvent(inside);
        CloseHandle(inside);
      }
      if (release) {
        WaitForSingleObject(release, 20000);
        CloseHandle(release);
      }
      Note("executed %ld", (long)arg1);
      return 1;
    }
    case PN_LANGUAGE:
      NoteText("language", (const wchar_t*)arg1);
      return 1;
    case PN_HIDDEN:
      PumpIfAsked(event);
      return 1;
    case PN_SHOWN:
#ifdef SAMPLE_HEAP_CAPTION
      return LendHeapCaption();
#else
      if (s_svc && s_svc->SetCaptionText) Note("svc caption %d", s_svc->SetCaptionText(s_caption, 0));
      return 1;
#endif
    default:
      return 1;
  }
}
