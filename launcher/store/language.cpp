#include "store/language.h"

#include <wchar.h>

#include "store/paths.h"
#include "state.h"
#include "resources/resource.h"
#include "store/ini.h"
#include "store/outlets.h"

static const wchar_t kLanguagesFolder[] = L"Languages\\";
static const wchar_t kLanguageIni[] = L"Languages\\Language.ini";
static const wchar_t kFallbackLibrary[] = L"English.dll";
static const int kLangNameChars = 260;  // g_App.LangFile
static const int kSectionNameMax = 255;

int IsLanguageFileName(const wchar_t* name) {
  if (!name) return 0;
  size_t n = wcslen(name);
  // "x.dll" at least; the value must fit [General] Language with its terminator.
  if (n < 5 || n >= (size_t)kLangNameChars) return 0;
  if (_wcsicmp(name + n - 4, L".dll")) return 0;
  if (name[0] == L'.' || name[0] == L' ') return 0;
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = name[i];
    if (c < 32 || wcschr(L"\\/:*?\"<>|", c)) return 0;
  }
  return 1;
}

int IsLanguageVersionAccepted(const wchar_t* text) {
  if (!text || wcslen(text) != 4 || text[1] != L'.') return 0;
  static const int digits[] = {0, 2, 3};
  for (int i : digits)
    if (text[i] < L'0' || text[i] > L'9') return 0;
  int version = (text[0] - L'0') * 100 + (text[2] - L'0') * 10 + (text[3] - L'0');
  return version >= 421;
}

HMODULE LoadLanguageDll(const wchar_t* file) {
  if (!IsLanguageFileName(file)) return nullptr;
  wchar_t rel[kLangNameChars + 16];
  wsprintfW(rel, L"%s%s", kLanguagesFolder, file);
  wchar_t path[kProgramPathChars];
  if (!BuildProgramFilePath(rel, path, kProgramPathChars)) return nullptr;
  // Its strings, dialogs and menus are all we use: mapped as resources, no
  // code of the library ever runs here.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return nullptr;
  wchar_t version[1024];
  if (LoadStringW(module, IDS_LANG_VERSION, version, 1024) <= 0) version[0] = 0;
  if (!IsLanguageVersionAccepted(version)) {
    FreeLibrary(module);
    return nullptr;
  }
  return module;
}

// Language.ini as UTF-16 text (heap; HeapFree), or NULL.
static wchar_t* ReadLanguageIni() {
  wchar_t path[kProgramPathChars];
  if (!BuildProgramFilePath(kLanguageIni, path, kProgramPathChars)) return nullptr;
  wchar_t* text = nullptr;
  if (!ReadSettingsFile(path, &text, 0)) return nullptr;
  return text;
}

// Section of Language.ini whose [name] is the library name less ".dll".
static const wchar_t* FindLanguageSection(wchar_t** text, const wchar_t* file) {
  wchar_t name[kLangNameChars];
  lstrcpynW(name, file, kLangNameChars);
  wchar_t* dot = wcsrchr(name, L'.');
  if (dot) *dot = 0;
  // FindIniSection formats the name as a pattern; a name with '%' is taken
  // as it is by matching the header text ourselves.
  wchar_t header[kLangNameChars + 4];
  wsprintfW(header, L"[%s]", name);
  const wchar_t* at = FindIniText(*text, header, 0);
  if (!at) {
    if (!ConvertAnsiSettings(text)) return nullptr;
    at = FindIniText(*text, header, 0);
  }
  return at ? at + wcslen(header) : nullptr;
}

LANGID SelectResourceLanguage() {
  if (!wcscmp(g_App.LangFile, kBuiltinLanguage)) {
    g_App.LangId = kBuiltinResourceLanguage;
    return g_App.LangId;
  }
  g_App.LangId = MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL);
  wchar_t* text = ReadLanguageIni();
  if (!text) return g_App.LangId;
  const wchar_t* section = FindLanguageSection(&text, g_App.LangFile);
  UINT primary = 0, sub = 0;
  if (section && ReadIniInt(section, L"ResourceLangID", &primary, INI_HEX) &&
      ReadIniInt(section, L"ResourceSubLangID", &sub, INI_HEX))
    g_App.LangId = (LANGID)(((sub & 0x3F) << 10) | (primary & 0x3FF));
  HeapFree(GetProcessHeap(), 0, text);
  return g_App.LangId;
}

// Name of the next section header at or after p ("[" not followed by "\");
// 0 at the end or for a name too long to be a library's.
static const wchar_t* NextSectionName(const wchar_t* p, wchar_t* name) {
  for (; *p; ++p) {
    if (*p != L'[' || p[1] == L'\\') continue;
    const wchar_t* end = p + 1;
    while (*end && *end != L']' && *end != L'\r' && *end != L'\n') ++end;
    if (*end != L']') continue;
    if (end - (p + 1) > kSectionNameMax) return nullptr;
    size_t n = end - (p + 1);
    wmemcpy(name, p + 1, n);
    name[n] = 0;
    return end + 1;
  }
  return nullptr;
}

// Library named for the user's LANGID in Language.ini, loaded; NULL if none.
static HMODULE LoadLibraryForUserLanguage(LANGID user, wchar_t* file) {
  wchar_t* text = ReadLanguageIni();
  if (!text) return nullptr;
  wchar_t name[kSectionNameMax + 1];
  const wchar_t* p = text;
  int matched = 0;
  while (!matched && (p = NextSectionName(p, name))) {
    for (int i = 1; i < 100; ++i) {
      wchar_t key[8];
      wsprintfW(key, L"LID%02d", i);
      UINT lid;
      if (!ReadIniInt(p, key, &lid, INI_HEX)) break;
      if (lid == user) {
        matched = 1;
        break;
      }
    }
  }
  HeapFree(GetProcessHeap(), 0, text);
  if (!matched || wcslen(name) + 4 >= (size_t)kLangNameChars) return nullptr;
  wsprintfW(file, L"%s.dll", name);
  return LoadLanguageDll(file);
}

// Readers on other threads (a launch's box, a plug-in's thread) hold the
// library they read from; a library replaced meanwhile is freed by its last
// holder. The window's thread, the only one that replaces it, reads
// g_App.LangModule as it stands.
struct LanguageHolders {
  HMODULE Module;
  LONG Count;
  int Replaced;  // references of the library replaced since it was held, each freed by the last holder
};
const int kHeldLanguages = 8;
static LanguageHolders s_held[kHeldLanguages];

static CRITICAL_SECTION* LanguageLock() {
  static CRITICAL_SECTION lock;
  static bool ready = (InitializeCriticalSection(&lock), true);
  (void)ready;
  return &lock;
}

HMODULE HoldLanguageModule() {
  EnterCriticalSection(LanguageLock());
  HMODULE m = g_App.LangModule;
  LanguageHolders* slot = nullptr;
  for (LanguageHolders& h : s_held) {
    if (m && h.Module == m) {
      slot = &h;
      break;
    }
    if (!slot && !h.Module) slot = &h;
  }
  // No slot left: the built-in texts, rather than a library that may go.
  if (m && slot) {
    slot->Module = m;
    slot->Count++;
  } else {
    m = nullptr;
  }
  LeaveCriticalSection(LanguageLock());
  return m;
}

void ReleaseLanguageModule(HMODULE module) {
  if (!module) return;
  int freeing = 0;
  EnterCriticalSection(LanguageLock());
  for (LanguageHolders& h : s_held) {
    if (h.Module != module) continue;
    if (--h.Count <= 0) {
      // Loaded again and replaced again while held: one reference each time.
      freeing = h.Replaced;
      h = LanguageHolders{};
    }
    break;
  }
  LeaveCriticalSection(LanguageLock());
  while (freeing-- > 0) FreeLibrary(module);
}

// The library in use becomes next in one step (a reader finds the one or the
// other, never none); the one before is freed now, or by its last holder.
static void ReplaceLanguageModule(HMODULE next) {
  HMODULE freeing = nullptr;
  EnterCriticalSection(LanguageLock());
  HMODULE old = g_App.LangModule;
  g_App.LangModule = next;
  if (old) {
    freeing = old;
    for (LanguageHolders& h : s_held)
      if (h.Module == old && old != next) {
        h.Replaced++;
        freeing = nullptr;
      }
  }
  LeaveCriticalSection(LanguageLock());
  // The same library loaded again holds its own reference.
  if (freeing) FreeLibrary(freeing);
}

int LoadLanguageString(UINT id, wchar_t* buffer, int chars) {
  if (!buffer || chars <= 0) return 0;
  int n = 0;
  HMODULE lang = HoldLanguageModule();
  if (lang) n = LoadStringW(lang, id, buffer, chars);
  ReleaseLanguageModule(lang);
  if (n <= 0) n = LoadStringW(g_App.Instance ? g_App.Instance : GetModuleHandleW(nullptr), id, buffer, chars);
  if (n <= 0) {
    buffer[0] = 0;
    n = 0;
  }
  return n;
}

void ChooseDefaultLanguage() {
  // The library chosen replaces the one in use (a settings file read again
  // that holds no language), which would otherwise stay mapped for good.
  FreeLanguageLibrary();
  LANGID user = GetUserDefaultLangID();
  if (user == MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)) {
    lstrcpynW(g_App.LangFile, kBuiltinLanguage, kLangNameChars);
  } else {
    wchar_t file[kLangNameChars];
    HMODULE module = LoadLibraryForUserLanguage(user, file);
    if (!module) {
      lstrcpynW(file, kFallbackLibrary, kLangNameChars);
      module = LoadLanguageDll(file);
    }
    if (module) {
      ReplaceLanguageModule(module);
      lstrcpynW(g_App.LangFile, file, kLangNameChars);
    } else {
      // Name what is in use, so that a name that failed is not kept.
      lstrcpynW(g_App.LangFile, kBuiltinLanguage, kLangNameChars);
    }
  }
  SelectResourceLanguage();
}

void FreeLanguageLibrary() { ReplaceLanguageModule(nullptr); }

// Loads the library g_App.LangFile names in place of the one in use.
static void LoadNamedLanguage() {
  bool builtin = !wcscmp(g_App.LangFile, kBuiltinLanguage);
  HMODULE next = builtin ? nullptr : LoadLanguageDll(g_App.LangFile);
  ReplaceLanguageModule(next);
  if (builtin || next) {
    SelectResourceLanguage();
    return;
  }
  ChooseDefaultLanguage();
  // The replacement is written at the next save.
  InterlockedOr(&g_App.RunState, RS_TRACK_CHANGES);
  MarkSettingsChanged();
}

void SetLanguage(const wchar_t* name) {
  if (!name) {
    LoadNamedLanguage();
    return;
  }
  if (!wcscmp(name, g_App.LangFile)) return;
  lstrcpynW(g_App.LangFile, name, kLangNameChars);
  LoadNamedLanguage();
  // A choice of the user: the plug-ins hear of it, with what is in use now.
  if (g_StoreOutlets.BroadcastPluginEvent) g_StoreOutlets.BroadcastPluginEvent(PN_LANGUAGE, (INT_PTR)g_App.LangFile);
}
