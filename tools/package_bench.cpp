// Package reader benchmark: the best of three extractions of every entry of
// an archive to NUL (opening it included), in MB/s of uncompressed bytes,
// with its result code, and the best of ten openings alone; a file the
// reader must refuse (password !) has only its refusal timed.
//   package_bench <archive> [password] ...   (each archive, then its password, - or !)
// tools/package-bench.sh makes the 200 MB archives and runs the native
// tools on them in the same run.
#include <stdio.h>
#include <string.h>

#include "package/decrypt.h"
#include "package/deflate64.h"
#include "package/pipeline.h"
#include "package/stream.h"
#include "package/zipread.h"
#include "tools/bench.h"

static uint8_t g_Buffer[kWorkBufferBytes];
static ZipEntry g_Entry;

// Milliseconds for one extraction, -1 when an entry failed.
static double ExtractAll(const wchar_t* path, const char* password, uint64_t* bytes, int* result) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  HANDLE out = CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  double start = Now();
  g_Sfx.ExtractAbortCode = ABORT_NONE;
  MakeCrcTable();
  AttachArchive(file);
  *result = -1;
  *bytes = 0;
  if (OpenZipArchive(ArchiveSize())) {
    *result = ENTRY_OK;
    while (*result == ENTRY_OK && FindNextLocalHeader(&g_Entry)) {
      if (g_Entry.damaged || !CheckZipPassword((g_Entry.flags & 1) ? password : nullptr, &g_Entry)) {
        *result = -1;
        break;
      }
      if (g_Entry.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      *bytes += g_Entry.uncompressedSize;
      *result = ExtractEntry(&g_Entry, out, g_Buffer);
      g_Sfx.DecryptOn = false;
      g_Sfx.AesDataLength = 0;
    }
  }
  double ms = Now() - start;
  g_Sfx.DecryptOn = false;
  g_Sfx.AesDataLength = 0;
  FreeFixedTables();
  DetachArchive();
  CloseHandle(out);
  CloseHandle(file);
  return *result == ENTRY_OK ? ms : -1;
}

// Milliseconds for opening the archive alone (end record, directory and
// the check of the entries' spans), best of ten; -1 when it opens or not
// as opens says.
static double OpenOnly(const wchar_t* path, bool opens = true) {
  double best = -1;
  for (int round = 0; round < 10; round++) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    g_Sfx.ExtractAbortCode = ABORT_NONE;
    double start = Now();
    AttachArchive(file);
    bool opened = OpenZipArchive(ArchiveSize()) > 0;
    double ms = Now() - start;
    DetachArchive();
    CloseHandle(file);
    if (opened != opens) return -1;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: package_bench <archive> <password or -> ...\n");
    return 2;
  }
  int failed = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    char name[MAX_PATH];
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, name, sizeof name, nullptr, nullptr);
    const char* base = name;
    for (const char* p = name; *p; p++)
      if (*p == '\\' || *p == '/') base = p + 1;
    if (wcscmp(argv[i + 1], L"!") == 0) {
      double ms = OpenOnly(argv[i], false);
      if (ms < 0) {
        printf("%-28s failed (opened, or no such file)\n", base);
        failed = 1;
      } else {
        printf("%-28s refused in %8.2f ms (best of ten)\n", base, ms);
      }
      continue;
    }
    char password[kMaxPasswordBytes + 1] = {};
    if (wcscmp(argv[i + 1], L"-") != 0)
      WideCharToMultiByte(CP_ACP, 0, argv[i + 1], -1, password, sizeof password - 1, nullptr, nullptr);
    double best = -1;
    uint64_t bytes = 0;
    int result = 0;
    for (int round = 0; round < 3; round++) {
      double ms = ExtractAll(argv[i], password[0] ? password : nullptr, &bytes, &result);
      if (ms < 0) break;
      if (best < 0 || ms < best) best = ms;
    }
    if (best < 0) {
      printf("%-28s failed (result %d)\n", base, result);
      failed = 1;
      continue;
    }
    printf("%-28s %8.1f MB in %8.1f ms  %7.1f MB/s  (opening %.2f ms)\n", base, bytes / 1e6, best,
           bytes / 1e3 / best, OpenOnly(argv[i]));
  }
  return failed;
}
