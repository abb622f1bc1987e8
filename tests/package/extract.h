// Runs the package reader over a whole archive the way the extraction
// worker does: entry by entry, password check, method, judgement.
#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "common/zip.h"
#include "package/decrypt.h"
#include "package/deflate64.h"
#include "package/pipeline.h"
#include "package/stream.h"
#include "package/zipread.h"
#include "support/test_support.h"

// Results recorded for entries that ExtractArchive never passes to ExtractEntry; the entry's other
// fields are still filled.
const int kWrongPassword = -100;
const int kFolder = -200;
const int kDamaged = -300;  // listed, but its local header or sizes do not hold

// One archive entry: header fields copied from ZipEntry, plus what happened to it; Data holds the
// extracted bytes only when ExtractEntry ran.
struct Extracted {
  std::string Name;  // UTF-8 of the decoded name
  uint32_t Attributes = 0;
  int Result = 0;  // EntryResult, kWrongPassword, kFolder or kDamaged
  std::string Data;
  uint16_t Flags = 0, Method = 0;
  uint32_t Crc = 0, Cipher = 0;
  uint64_t Size = 0;
  int64_t WriteTime = 0;
  bool NameTooLong = false;
};

// The count n includes the terminator, hence n - 1; a failed conversion, such as a name over 2048
// bytes, gives an empty string.
inline std::string Utf8(const wchar_t* w) {
  char b[2048];
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, b, sizeof b, nullptr, nullptr);
  return n > 0 ? std::string(b, n - 1) : std::string();
}

// Forward slashes become backslashes so fixture names can be written in archive style, for example
// "src/a.txt" gives package\src\a.txt.
inline std::wstring PackageFixture(const char* name) {
  wchar_t b[1024];
  MultiByteToWideChar(CP_UTF8, 0, name, -1, b, 1024);
  std::wstring w = b;
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return FixturePath((L"package\\" + w).c_str());
}

inline std::string SourceFile(const char* name) {
  return ReadFileBytes(PackageFixture((std::string("src/") + name).c_str()));
}

struct ArchiveRun {
  int64_t Opened = 0;  // OpenZipArchive's result
  std::vector<Extracted> Entries;
  // Returns the first entry with that exact name, or null; the pointer lasts only while Entries is
  // not changed.
  const Extracted* Find(const std::string& name) const {
    for (const Extracted& e : Entries)
      if (e.Name == name) return &e;
    return nullptr;
  }
};

// output: how the entry's file is opened (tests of failed writes open it read-only).
inline ArchiveRun ExtractArchive(const std::wstring& path, const char* password = nullptr,
                                 DWORD outputAccess = GENERIC_WRITE) {
  ArchiveRun run;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // An archive that cannot be opened gives Opened 0 and no entries.
  if (file == INVALID_HANDLE_VALUE) return run;
  // g_Sfx outlives each call, so an abort or error left by an earlier run must be cleared before
  // this one starts.
  g_Sfx.ExtractAbortCode = ABORT_NONE;
  g_Sfx.LastErrorString = 0;
  MakeCrcTable();
  // The archive must be attached before OpenZipArchive reads it; a zero result skips the loop
  // entirely.
  AttachArchive(file);
  run.Opened = OpenZipArchive(ArchiveSize());
  // Static, so both are kept between calls and each call overwrites them.
  static uint8_t buffer[kWorkBufferBytes];
  static ZipEntry entry;
  TempDir out;
  while (run.Opened && FindNextLocalHeader(&entry)) {
    Extracted x;
    x.Name = Utf8(entry.wideName);
    x.Attributes = entry.attributes;
    x.Flags = entry.flags;
    x.Method = entry.method;
    x.Crc = entry.crc32;
    x.Size = entry.uncompressedSize;
    x.Cipher = entry.cipher;
    x.WriteTime = entry.writeTime;
    x.NameTooLong = entry.nameTooLong;
    // The order matters: a damaged entry is never judged as a folder, and a folder never reaches
    // the password check.
    if (entry.damaged) {
      x.Result = kDamaged;
    } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      x.Result = kFolder;
    } else if (!CheckZipPassword((entry.flags & ZIPFLAG_ENCRYPTED) ? password : nullptr, &entry)) {
      x.Result = kWrongPassword;
    } else {
      std::wstring target = out.File(L"entry.out");
      // For any other access the file must already exist, because OPEN_EXISTING is used then.
      if (outputAccess != GENERIC_WRITE) WriteFileBytes(target, "");
      HANDLE o = CreateFileW(target.c_str(), outputAccess, 0, nullptr,
                             outputAccess == GENERIC_WRITE ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
      x.Result = ExtractEntry(&entry, o, buffer);
      CloseHandle(o);
      x.Data = ReadFileBytes(target);
      DeleteFileW(target.c_str());
    }
    // Clears the decryption state that the password check or extraction may set, so the next entry
    // does not inherit it.
    g_Sfx.DecryptOn = false;
    g_Sfx.AesDataLength = 0;
    run.Entries.push_back(x);
  }
  FreeFixedTables();
  DetachArchive();
  CloseHandle(file);
  return run;
}

// An archive's bytes changed by a test, written to a temporary file.
struct PatchedArchive {
  // Dir is declared before Path, so it exists when Path's initialiser calls Dir.File.
  TempDir Dir;
  std::wstring Path;
  explicit PatchedArchive(const std::string& bytes) : Path(Dir.File(L"patched.zip")) { WriteFileBytes(Path, bytes); }
};
