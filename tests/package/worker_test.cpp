#include "package/worker.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "extract.h"
#include "package/sfxheader.h"
#include "zipbuild.h"

namespace {

const char* kFixturePassword = "Tr0ub4dor&3";

std::wstring Wide(const char* name) {
  wchar_t b[512];
  MultiByteToWideChar(CP_UTF8, 0, name, -1, b, 512);
  std::wstring w = b;
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

// Answers given in turn, and what the worker said.
struct Script {
  std::vector<int> Replace;
  std::vector<std::string> Passwords;  // "" skips, "!" cancels
  std::vector<std::wstring> Messages;
  std::vector<DWORD> SystemCodes;  // system messages shown
  UINT SystemButtons = 0;
  int SystemAnswer = IDCANCEL;
  HANDLE FreeOnQuestion = nullptr;  // closed when the system message comes
  int ReplaceAsked = 0;
  size_t PasswordAt = 0;
};

int ScriptReplace(void* c, const wchar_t*, int64_t, uint64_t, int64_t, uint64_t) {
  Script* s = (Script*)c;
  int i = s->ReplaceAsked++;
  return i < (int)s->Replace.size() ? s->Replace[i] : REPLACE_CANCEL;
}

int ScriptPassword(void* c, const wchar_t*, char* password) {
  Script* s = (Script*)c;
  if (s->PasswordAt >= s->Passwords.size()) return PASSWORD_CANCEL;
  const std::string& p = s->Passwords[s->PasswordAt++];
  if (p == "!") return PASSWORD_CANCEL;
  if (p.empty()) return PASSWORD_SKIP;
  strcpy(password, p.c_str());
  return PASSWORD_OK;
}

int ScriptMessage(void* c, const wchar_t* text, UINT) {
  ((Script*)c)->Messages.push_back(text);
  return IDCANCEL;
}

int ScriptSystemMessage(void* c, DWORD code, UINT buttons) {
  Script* s = (Script*)c;
  s->SystemCodes.push_back(code);
  s->SystemButtons = buttons;
  if (s->FreeOnQuestion) CloseHandle(s->FreeOnQuestion);
  s->FreeOnQuestion = nullptr;
  return s->SystemAnswer;
}

struct WorkerRun {
  int Exit = 0;
  bool Opened = false;
  SfxExtraction Extraction;
};

// The worker runs when the archive opens (mustOpen: it is a failure when not).
WorkerRun Extract(const std::wstring& archive, const std::wstring& dest, Script* script, bool overwrite = false,
            bool list = false, bool mustOpen = true) {
  WorkerRun r;
  HANDLE file = CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  g_Sfx.ExtractAbortCode = ABORT_NONE;
  AttachArchive(file);
  r.Opened = OpenZipArchive(ArchiveSize()) > 0;
  if (mustOpen) {
    EXPECT_TRUE(r.Opened);
  }
  if (!r.Opened) {
    DetachArchive();
    CloseHandle(file);
    return r;
  }
  r.Extraction.Destination = dest.c_str();
  r.Extraction.OverwriteWithoutAsking = overwrite;
  r.Extraction.ListForDeletion = list;
  SfxWorkerCallbacks cb = {script, ScriptReplace, ScriptPassword, ScriptMessage, nullptr, ScriptSystemMessage};
  r.Exit = ExtractEntries(&r.Extraction, cb);
  DetachArchive();
  CloseHandle(file);
  return r;
}

std::wstring Slash(const std::wstring& dir) { return dir.back() == L'\\' ? dir : dir + L"\\"; }

bool Exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

const char* kTree[] = {"text.txt", "random.bin", "empty.txt", "sub/nested.txt", "sub/na\u00efve \u00fcn\u00efcode.txt"};

TEST(Worker, StoredDeflateAndDeflate64TreesAreByteIdentical) {
  std::vector<const char*> infozip(std::begin(kTree), std::end(kTree));
  std::vector<const char*> sevenzip = {"far.bin", "text.txt", "empty.txt"};
  struct Case {
    const char* archive;
    const std::vector<const char*>* members;
  } cases[] = {
      {"iz_store.zip", &infozip}, {"iz_deflate.zip", &infozip}, {"iz_appended.zip", &infozip},
      {"7z_deflate64.zip", &sevenzip}, {"7z_store.zip", &sevenzip},
  };
  for (const Case& c : cases) {
    TempDir out;
    Script s;
    WorkerRun r = Extract(PackageFixture(c.archive), Slash(out.Path), &s);
    EXPECT_EQ(r.Exit, 0) << c.archive;
    EXPECT_EQ(r.Extraction.Failed, 0) << c.archive;
    EXPECT_EQ(r.Extraction.Extracted, (int)c.members->size()) << c.archive;
    EXPECT_TRUE(s.Messages.empty()) << c.archive;
    for (const char* name : *c.members)
      EXPECT_TRUE(ReadFileBytes(Slash(out.Path) + Wide(name)) == SourceFile(name)) << c.archive << " " << name;
  }
}

TEST(Worker, BrokenEntriesAreCountedAndRemoved) {
  std::string zip = BuildZip({{"good.txt", "good data"}, {"bad.txt", "soon broken"}, {"after.txt", "after"}});
  zip[zip.find("soon broken")] = 'S';
  PatchedArchive a(zip);
  TempDir out;
  Script s;
  WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(r.Extraction.Failed, 1);
  EXPECT_EQ(r.Extraction.Extracted, 2);
  EXPECT_FALSE(Exists(out.File(L"bad.txt")));
  EXPECT_EQ(ReadFileBytes(out.File(L"after.txt")), "after");
  ASSERT_EQ(s.Messages.size(), 1u);
  EXPECT_EQ(s.Messages[0], L"CRC Error!");
}

TEST(Worker, NamesNeverLeaveTheDestination) {
  struct Case {
    const char* stored;
    const wchar_t* written;
  } cases[] = {
      {"../../escaped.txt", L"escaped.txt"},
      {"/rooted.txt", L"rooted.txt"},
      {"\\\\server\\share\\unc.txt", L"server\\share\\unc.txt"},
      {"a/./../b/c.txt", L"a\\b\\c.txt"},
      {"con.txt", L"_on.txt"},
      {"sub/COM1.log", L"sub\\_OM1.log"},
      {"trail. . ", L"trail"},
  };
  TempDir root;
  std::wstring dest = root.File(L"dest\\");
  CreateDirectoryW(dest.c_str(), nullptr);
  std::vector<BuildEntry> entries;
  for (const Case& c : cases) entries.push_back({c.stored, c.stored});
  PatchedArchive a(BuildZip(entries));
  Script s;
  WorkerRun r = Extract(a.Path, dest, &s);
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(r.Extraction.Failed, 0);
  for (const Case& c : cases) EXPECT_EQ(ReadFileBytes(dest + c.written), c.stored) << c.stored;
  EXPECT_FALSE(Exists(root.File(L"escaped.txt")));
}

TEST(Worker, NameWithNothingLeftEndsTheRun) {
  PatchedArchive a(BuildZip({{"first.txt", "1"}, {"../..", "x"}, {"later.txt", "2"}}));
  TempDir out;
  Script s;
  WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
  EXPECT_EQ(r.Exit, -1);
  EXPECT_EQ(g_Sfx.ExtractAbortCode, 1);
  EXPECT_TRUE(Exists(out.File(L"first.txt")));
  EXPECT_FALSE(Exists(out.File(L"later.txt")));
  ASSERT_EQ(s.Messages.size(), 1u);
  EXPECT_EQ(s.Messages[0], L"Invalid file-name.");
}

// A name that did not fit is never written under a shorter one: the system's
// "path too long" text, and the run ends. (Where the reader draws the line
// is its own test: a name of 519 units still fits, but no file of that
// name can be made here.)
TEST(Worker, NameTooLongToHoldEndsTheRun) {
  struct Case {
    std::string stored;
    bool refused;
  } cases[] = {
      {std::string(200, 'n'), false},
      {std::string(520, 'n'), true},
      {std::string(1100, 'n'), true},  // longer than the stored name's buffer
      {std::string(300, 'd') + "/" + std::string(300, 'f'), true},
  };
  for (const Case& c : cases) {
    PatchedArchive a(BuildZip({{"first.txt", "1"}, {c.stored, "long"}, {"later.txt", "2"}}));
    TempDir out;
    Script s;
    WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
    EXPECT_EQ(r.Exit, c.refused ? -1 : 0) << c.stored.size();
    EXPECT_TRUE(Exists(out.File(L"first.txt")));
    EXPECT_EQ(Exists(out.File(L"later.txt")), !c.refused) << c.stored.size();
    if (c.refused) {
      EXPECT_EQ(g_Sfx.ExtractAbortCode, ABORT_ERROR);
      EXPECT_EQ(s.SystemCodes, std::vector<DWORD>{(DWORD)CO_E_PATHTOOLONG});
      EXPECT_EQ(ListFiles(out.Path), (std::set<std::wstring>{L"first.txt"}));
    } else {
      EXPECT_TRUE(s.SystemCodes.empty());
      EXPECT_TRUE(s.Messages.empty());
    }
  }
}

// A file that cannot be opened: the system's text with Retry and Cancel.
// Cancel skips the entry and counts it as failed; Retry (the file freed
// meanwhile) writes it.
TEST(Worker, FileThatCannotBeOpenedAsksToRetry) {
  PatchedArchive a(BuildZip({{"held.txt", "new"}, {"other.txt", "other"}}));
  for (int answer : {IDCANCEL, IDRETRY}) {
    TempDir out;
    WriteFileBytes(out.File(L"held.txt"), "old");
    HANDLE held = CreateFileW(out.File(L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Script s;
    s.SystemAnswer = answer;
    if (answer == IDRETRY) s.FreeOnQuestion = held;
    WorkerRun r = Extract(a.Path, Slash(out.Path), &s, true);
    if (answer != IDRETRY) CloseHandle(held);
    EXPECT_EQ(r.Exit, 0);
    ASSERT_EQ(s.SystemCodes.size(), 1u) << answer;
    EXPECT_EQ(s.SystemCodes[0], (DWORD)ERROR_SHARING_VIOLATION);
    EXPECT_EQ(s.SystemButtons, (UINT)MB_RETRYCANCEL);
    EXPECT_EQ(r.Extraction.Failed, answer == IDRETRY ? 0 : 1);
    EXPECT_EQ(ReadFileBytes(out.File(L"held.txt")), answer == IDRETRY ? "new" : "old");
    EXPECT_EQ(ReadFileBytes(out.File(L"other.txt")), "other");
  }
}

TEST(Worker, ReplaceAnswers) {
  struct Case {
    const char* what;
    std::vector<int> answers;
    int exit;
    const char* a;  // content of a.txt and b.txt afterwards
    const char* b;
    int asked;
  } cases[] = {
      {"yes then no", {REPLACE_YES, REPLACE_NO}, 0, "new a", "old b", 2},
      {"yes to all", {REPLACE_ALL}, 0, "new a", "new b", 1},
      {"cancel", {REPLACE_CANCEL}, -1, "old a", "old b", 1},
      // The stored entries are from 2024; the existing files are newer.
      {"newer", {REPLACE_NEWER}, 0, "old a", "old b", 1},
  };
  PatchedArchive a(BuildZip({{"a.txt", "new a"}, {"b.txt", "new b"}}));
  for (const Case& c : cases) {
    TempDir out;
    WriteFileBytes(out.File(L"a.txt"), "old a");
    WriteFileBytes(out.File(L"b.txt"), "old b");
    Script s;
    s.Replace = c.answers;
    WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
    EXPECT_EQ(r.Exit, c.exit) << c.what;
    EXPECT_EQ(ReadFileBytes(out.File(L"a.txt")), c.a) << c.what;
    EXPECT_EQ(ReadFileBytes(out.File(L"b.txt")), c.b) << c.what;
    EXPECT_EQ(s.ReplaceAsked, c.asked) << c.what;
  }
  TempDir out;
  WriteFileBytes(out.File(L"a.txt"), "old a");
  Script s;
  WorkerRun r = Extract(a.Path, Slash(out.Path), &s, true);
  EXPECT_EQ(s.ReplaceAsked, 0);
  EXPECT_EQ(ReadFileBytes(out.File(L"a.txt")), "new a");
}

TEST(Worker, PasswordLoop) {
  // Wrong passwords only against AES: the traditional scheme's one check
  // byte lets one wrong password in 256 through, and its fixtures are made
  // anew, with new random headers, on every run.
  struct Case {
    const char* what;
    const char* archive;
    std::vector<std::string> passwords;
    int exit;
    bool written;
    int invalidMessages;
  } cases[] = {
      {"traditional, right at once", "iz_crypt.zip", {kFixturePassword}, 0, true, 0},
      {"AES, right at once", "7z_aes256_deflate.zip", {kFixturePassword}, 0, true, 0},
      {"wrong then right", "7z_aes256_deflate.zip", {"wrong", kFixturePassword}, 0, true, 1},
      {"skip", "7z_aes256_deflate.zip", {"", "", "", "", "", ""}, 0, false, 0},
      {"cancel", "7z_aes256_deflate.zip", {"wrong", "!"}, -1, false, 1},
  };
  for (const Case& c : cases) {
    TempDir out;
    Script s;
    s.Passwords = c.passwords;
    WorkerRun r = Extract(PackageFixture(c.archive), Slash(out.Path), &s);
    EXPECT_EQ(r.Exit, c.exit) << c.what;
    EXPECT_EQ(ReadFileBytes(out.File(L"text.txt")) == SourceFile("text.txt"), c.written) << c.what;
    int invalid = 0;
    for (auto& m : s.Messages) invalid += m == L"Invalid Decryption Password.";
    EXPECT_EQ(invalid, c.invalidMessages) << c.what;
  }
}

TEST(Worker, DeleteListHoldsAbsolutePaths) {
  TempDir out;
  Script s;
  WorkerRun r = Extract(PackageFixture("iz_deflate.zip"), Slash(out.Path), &s, true, true);
  ASSERT_EQ(r.Extraction.DeleteList.size(), 5u);
  for (const std::wstring& p : r.Extraction.DeleteList) {
    EXPECT_EQ(p.compare(0, Slash(out.Path).size(), Slash(out.Path)), 0);
    EXPECT_TRUE(Exists(p));
  }
}

TEST(Worker, FolderTimesAreKeptAfterFilesWentIn) {
  std::vector<BuildEntry> e = {{"dir/", ""}, {"dir/file.txt", "inside"}};
  e[0].ExternalAttributes = 0x10;
  PatchedArchive a(BuildZip(e));
  TempDir out;
  Script s;
  WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
  EXPECT_EQ(r.Exit, 0);
  WIN32_FILE_ATTRIBUTE_DATA d;
  ASSERT_TRUE(GetFileAttributesExW(out.File(L"dir").c_str(), GetFileExInfoStandard, &d));
  FILETIME stored, local;
  DosDateTimeToFileTime(0x5821, 0x6000, &local);
  LocalFileTimeToFileTime(&local, &stored);
  EXPECT_EQ(CompareFileTime(&d.ftLastWriteTime, &stored), 0);
}

TEST(Worker, FolderThatCannotBeMadeCountsAsFailed) {
  TempDir out;
  WriteFileBytes(out.File(L"taken"), "a file where a folder should go");
  PatchedArchive a(BuildZip({{"taken/inner.txt", "x"}, {"ok.txt", "y"}}));
  Script s;
  WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(r.Extraction.Failed, 1);
  EXPECT_EQ(ReadFileBytes(out.File(L"ok.txt")), "y");
}

// Where a file or a folder comes from: the MS-DOS attribute byte only from
// hosts that write one there, the file type and write bit of the Unix mode
// in the high half from the others, and a name ending in a slash anyway.
TEST(Worker, FoldersAndReadOnlyFilesByTheHostThatWroteTheAttributes) {
  struct Case {
    const char* Name;
    uint16_t Host;
    uint32_t External;
    bool Folder, ReadOnly;
  } cases[] = {
      // An empty regular file, mode 0664 in both halves: the low byte is no MS-DOS byte.
      {"empty", 3, 0x81B481B4, false, false},
      {"tree", 3, 0x41ED0000, true, false},
      {"tree7z", 3, 0x41ED8010, true, false},
      {"locked.txt", 3, 0x81240000, false, true},
      {"lockedboth.txt", 3, 0x81240001, false, true},
      {"nomode", 3, 0x00000010, false, false},
      {"named/", 3, 0x81A40000, true, false},
      {"darwin", 19, 0x81A40010, false, false},
      {"dosdir", 0, 0x10, true, false},
      {"dos.txt", 0, 0x21, false, true},
      {"ntfs.txt", 10, 0x21, false, true},
      {"ntfsdir", 10, 0x30, true, false},
      {"vfat.txt", 14, 0x01, false, true},
  };
  std::vector<BuildEntry> entries;
  for (const Case& c : cases) {
    BuildEntry e;
    e.Name = c.Name;
    e.MadeBy = (uint16_t)(c.Host << 8 | 30);
    e.ExternalAttributes = c.External;
    entries.push_back(e);
  }
  PatchedArchive a(BuildZip(entries));
  TempDir out;
  Script s;
  WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
  EXPECT_EQ(r.Exit, 0);
  EXPECT_EQ(r.Extraction.Failed, 0);
  EXPECT_TRUE(s.Messages.empty());
  for (const Case& c : cases) {
    DWORD got = GetFileAttributesW(out.File(Wide(c.Name).c_str()).c_str());
    ASSERT_NE(got, INVALID_FILE_ATTRIBUTES) << c.Name;
    EXPECT_EQ((got & FILE_ATTRIBUTE_DIRECTORY) != 0, c.Folder) << c.Name;
    EXPECT_EQ((got & FILE_ATTRIBUTE_READONLY) != 0, c.ReadOnly) << c.Name;
  }
}

// [first.txt, victim.txt, last.txt], the victim's local header or sizes
// damaged by change.
std::string ThreeWithVictim(void (*change)(std::string* zip, BuildEntry* victim)) {
  std::vector<BuildEntry> e = {{"first.txt", "first"}, {"victim.txt", "victim's data"}, {"last.txt", "last"}};
  change(nullptr, &e[1]);
  std::string zip = BuildZip(e);
  change(&zip, nullptr);
  return zip;
}

size_t VictimLocal(const std::string& zip) { return zip.find("victim.txt") - 30; }

std::string Zip64Sizes(uint64_t uncompressed, uint64_t compressed) {
  std::string d;
  Le(&d, uncompressed, 8);
  Le(&d, compressed, 8);
  return ExtraField(0x0001, d);
}

void Zip64Victim(BuildEntry* v, uint64_t compressed) {
  v->LieSizes = true;
  v->Compressed = v->Uncompressed = 0xFFFFFFFF;
  v->LocalExtra = v->CentralExtra = Zip64Sizes(v->Data.size(), compressed);
}

// An entry whose local header is not where the central directory says, or
// whose data cannot lie in the file where its sizes put it: a damaged entry,
// reported as such and counted as failed; the entries around it are
// extracted.
TEST(Worker, DamagedLocalHeadersAndImpossibleSizesAreFailedEntries) {
  struct Case {
    const char* What;
    void (*Change)(std::string* zip, BuildEntry* victim);
  } cases[] = {
      {"no local signature", [](std::string* z, BuildEntry*) { if (z) (*z)[VictimLocal(*z)] = 'X'; }},
      {"name length past the end of the file",
       [](std::string* z, BuildEntry*) { if (z) (*z)[VictimLocal(*z) + 26] = (*z)[VictimLocal(*z) + 27] = '\xFF'; }},
      {"local header offset past the end",
       [](std::string* z, BuildEntry*) {
         if (!z) return;
         size_t record = z->find("PK\x01\x02", z->find("victim.txt", VictimLocal(*z) + 40) - 46);
         (*z)[record + 45] = 0x40;
       }},
      {"Zip64 size past the end of the file", [](std::string*, BuildEntry* v) { if (v) Zip64Victim(v, 1ULL << 40); }},
      {"Zip64 size near 2^64", [](std::string*, BuildEntry* v) { if (v) Zip64Victim(v, ~0ULL - 100); }},
  };
  for (const Case& c : cases) {
    PatchedArchive a(ThreeWithVictim(c.Change));
    TempDir out;
    Script s;
    WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
    EXPECT_EQ(r.Exit, 0) << c.What;
    EXPECT_EQ(g_Sfx.ExtractAbortCode, ABORT_NONE) << c.What;
    EXPECT_EQ(r.Extraction.Failed, 1) << c.What;
    EXPECT_EQ(r.Extraction.Extracted, 2) << c.What;
    EXPECT_EQ(s.Messages, std::vector<std::wstring>{L"CRC Error!"}) << c.What;
    EXPECT_EQ(ListFiles(out.Path), (std::set<std::wstring>{L"first.txt", L"last.txt"})) << c.What;
    EXPECT_EQ(ReadFileBytes(out.File(L"last.txt")), "last") << c.What;
  }
}

// A central directory that does not hold together, or entries that share
// bytes with each other or with the directory, make no archive to extract
// from: the package shows its archive message; no entry is reported with a
// name or anything else. A wrong size alone is no reason.
TEST(Worker, BrokenCentralDirectoryIsRefusedAsAWhole) {
  std::string zip = BuildZip({{"first.txt", "first"}, {"second.txt", "second"}, {"third.txt", "third"}});
  size_t end = zip.rfind("PK\x05\x06");
  size_t directory = zip.find("PK\x01\x02");
  size_t second = zip.find("PK\x01\x02", directory + 4), third = zip.find("PK\x01\x02", second + 4);
  auto changed = [&](size_t at, int add) {
    std::string z = zip;
    z[at] = (char)(z[at] + add);
    return z;
  };
  struct Case {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"a record without its signature", changed(second, 1)},
      {"a name running past the directory", changed(third + 28, 100)},
      {"an extra block that moves the next record", changed(directory + 30, 3)},
      {"Zip64 data running over the next entry into the directory",
       ThreeWithVictim([](std::string*, BuildEntry* v) { if (v) Zip64Victim(v, 100); })},
  };
  for (const Case& c : cases) {
    PatchedArchive a(c.Bytes);
    TempDir out;
    Script s;
    WorkerRun r = Extract(a.Path, Slash(out.Path), &s, false, false, false);
    // Refused before any entry; the driver shows the archive message for it.
    EXPECT_FALSE(r.Opened) << c.What;
  }
  // A directory said to be longer, or one record shorter (its last two
  // records then stand where the size puts it, their local headers not
  // where that puts them), is found at its stored offset, whole; an end
  // record said to be on a disk of its own is read as well. Every entry is
  // written, and the damage is reported once as a failure. The number of
  // the disk holding the directory counts for nothing.
  ZipLayout layout;
  layout.Zip64 = true;
  std::string zip64Disk =
      BuildZip({{"first.txt", "first"}, {"second.txt", "second"}, {"third.txt", "third"}}, "", layout);
  zip64Disk[zip64Disk.size() - 22 + 4] = zip64Disk[zip64Disk.size() - 22 + 5] = (char)0xFF;
  struct Damage {
    const char* What;
    std::string Bytes;
    bool Reported;
  } damages[] = {
      {"directory said to be longer", changed(end + 12, 10), true},
      {"directory said to be a record shorter", changed(end + 12, -(int)(end - third)), true},
      {"on disk 2", changed(end + 4, 2), true},
      {"its directory on disk 1", changed(end + 6, 1), false},
      {"on disk 0xFFFF in a Zip64 archive", zip64Disk, false},
  };
  for (const Damage& d : damages) {
    PatchedArchive a(d.Bytes);
    TempDir out;
    Script s;
    WorkerRun r = Extract(a.Path, Slash(out.Path), &s);
    EXPECT_EQ(r.Exit, 0) << d.What;
    EXPECT_EQ(r.Extraction.Failed, d.Reported ? 1 : 0) << d.What;
    EXPECT_EQ(r.Extraction.Extracted, 3) << d.What;
    EXPECT_EQ(s.Messages, d.Reported ? std::vector<std::wstring>{L"CRC Error!"} : std::vector<std::wstring>{})
        << d.What;
    EXPECT_EQ(ReadFileBytes(out.File(L"third.txt")), "third") << d.What;
  }
}

}  // namespace
