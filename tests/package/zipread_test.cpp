// The archive reader and the data pipeline on archives made by Info-ZIP and
// 7-Zip when the suite runs (every file compared with its source), and on
// archives put together byte by byte for what the tools never write.
#include <gtest/gtest.h>
#include <string.h>

#include "package/sfxstate.h"
#include "tests/package/extract.h"
#include "tests/package/zipbuild.h"

namespace {

// A changed archive and whether it must still open.
struct OpenCase {
  const char* What;
  std::string Bytes;
  bool Opens;
};

const char* const kUnicodeName = "sub/na\xc3\xafve \xc3\xbcn\xc3\xaf" "code.txt";

std::string Bytes(const wchar_t* path) { return ReadFileBytes(path); }

TEST(ZipReader, InfoZipArchivesExtractByteForByte) {
  struct Case {
    const char* Archive;
    std::vector<const char*> Files;
    bool Folders;
  } cases[] = {
      {"iz_deflate.zip", {"text.txt", "random.bin", "empty.txt", "sub/nested.txt", kUnicodeName}, true},
      {"iz_store.zip", {"text.txt", "random.bin", "empty.txt", "sub/nested.txt", kUnicodeName}, true},
      {"iz_zip64.zip", {"text.txt", "random.bin", "empty.txt", "sub/nested.txt", kUnicodeName}, true},
      // Written to a pipe: sizes and CRC only behind the data and in the central records.
      {"iz_stream.zip", {"text.txt", "random.bin", "empty.txt"}, false},
      // Behind 5000 other bytes holding a stray local signature, offsets not adjusted.
      {"iz_appended.zip", {"text.txt", "random.bin", "empty.txt", "sub/nested.txt", kUnicodeName}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Archive);
    ArchiveRun run = ExtractArchive(PackageFixture(c.Archive));
    ASSERT_GT(run.Opened, 0);
    EXPECT_EQ(c.Files.size() + (c.Folders ? 1 : 0), run.Entries.size());
    for (const char* name : c.Files) {
      const Extracted* e = run.Find(name);
      ASSERT_TRUE(e) << name;
      EXPECT_EQ(ENTRY_OK, e->Result) << name;
      EXPECT_EQ(SourceFile(name), e->Data) << name;
    }
    if (c.Folders) {
      const Extracted* folder = run.Find("sub/");
      ASSERT_TRUE(folder);
      EXPECT_EQ(kFolder, folder->Result);
    }
  }
}

TEST(ZipReader, MemberReadFromAPipeHasZip64SizesBehindItsData) {
  ArchiveRun run = ExtractArchive(PackageFixture("iz_stdin.zip"));
  ASSERT_EQ(1u, run.Entries.size());
  EXPECT_EQ("-", run.Entries[0].Name);
  EXPECT_TRUE(run.Entries[0].Flags & ZIPFLAG_DESCRIPTOR);
  EXPECT_EQ(ENTRY_OK, run.Entries[0].Result);
  EXPECT_EQ(SourceFile("text.txt"), run.Entries[0].Data);
}

TEST(ZipReader, SevenZipArchivesExtractByteForByte) {
  for (const char* archive : {"7z_store.zip", "7z_deflate64.zip"}) {
    SCOPED_TRACE(archive);
    ArchiveRun run = ExtractArchive(PackageFixture(archive));
    ASSERT_EQ(3u, run.Entries.size());
    for (const char* name : {"far.bin", "text.txt", "empty.txt"}) {
      const Extracted* e = run.Find(name);
      ASSERT_TRUE(e) << name;
      EXPECT_EQ(ENTRY_OK, e->Result) << name;
      EXPECT_EQ(SourceFile(name), e->Data) << name;
    }
    if (strstr(archive, "64")) {
      EXPECT_EQ(ZIPMETHOD_DEFLATE64, run.Find("far.bin")->Method);
    }
  }
}

// Sets the end record's comment: the archive ends comment bytes later.
std::string WithComment(std::string zip, size_t length, char fill) {
  size_t end = zip.rfind("PK\x05\x06");
  zip[end + 20] = (char)(length & 0xFF);
  zip[end + 21] = (char)(length >> 8);
  return zip + std::string(length, fill);
}

TEST(ZipReader, EndRecordIsFoundBehindCommentsAndAcrossBlockBorders) {
  std::string zip = Bytes(PackageFixture("iz_store.zip").c_str());
  // 4076 puts the end record's signature across the last 4096-byte border.
  for (size_t comment : {(size_t)0, (size_t)100, (size_t)4073, (size_t)4074, (size_t)4075, (size_t)4076,
                         (size_t)4077, (size_t)9000}) {
    PatchedArchive a(WithComment(zip, comment, 'c'));
    ArchiveRun run = ExtractArchive(a.Path);
    ASSERT_GT(run.Opened, 0) << comment;
    ASSERT_TRUE(run.Find("text.txt")) << comment;
    EXPECT_EQ(SourceFile("text.txt"), run.Find("text.txt")->Data) << comment;
  }
  // Shorter than one block, searched whole.
  ArchiveRun small = ExtractArchive(PackageFixture("d64_len285.zip"));
  EXPECT_GT(small.Opened, 0);
  EXPECT_EQ(1u, small.Entries.size());
}

TEST(ZipReader, ArchivesItCannotReadAreRefused) {
  std::string zip = Bytes(PackageFixture("iz_deflate.zip").c_str());
  size_t end = zip.rfind("PK\x05\x06");
  std::string marker = zip, beyond = zip;
  memset(&marker[end + 16], 0xFF, 4);  // Zip64 offset marker without a locator
  beyond[end + 19] = 0x70;             // central directory behind the end record
  struct Case {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"no end record", std::string(10000, 'x')},
      {"empty file", ""},
      {"end record cut short", zip.substr(0, zip.size() - 5)},
      {"Zip64 marker without locator", marker},
      {"offset past the end record", beyond},
  };
  for (const Case& c : cases) {
    PatchedArchive a(c.Bytes);
    EXPECT_EQ(0, ExtractArchive(a.Path).Opened) << c.What;
    EXPECT_EQ(0, g_Sfx.NextCentral) << c.What;
  }
}

TEST(ZipReader, NamesAreDecodedByFlagByContentOrFromTheUnicodePathField) {
  std::string utf8 = "caf\xc3\xa9.txt", ansi = "caf\xe9.txt";  // é in UTF-8 and in code page 1252
  std::string unicodeField = std::string("\x01", 1);
  Le(&unicodeField, Crc(ansi), 4);
  unicodeField += "\xe2\x82\xac-euro.txt";
  std::string staleField = std::string("\x01", 1);
  Le(&staleField, Crc("other"), 4);
  staleField += "wrong.txt";
  std::vector<BuildEntry> entries(5);
  entries[0].Name = utf8;
  entries[1].Name = ansi;
  entries[2].Name = ansi;
  entries[2].CentralExtra = ExtraField(0x7075, unicodeField);
  entries[3].Name = ansi;
  entries[3].CentralExtra = ExtraField(0x7075, staleField);
  // One two-byte sequence alone would pass as ANSI text; the flag says UTF-8.
  entries[4].Name = "\xc3\xa9";
  entries[4].Flags = ZIPFLAG_UTF8;
  for (size_t i = 0; i < entries.size(); i++) entries[i].Data = "data" + std::to_string(i);
  PatchedArchive a(BuildZip(entries));
  ArchiveRun run = ExtractArchive(a.Path);
  ASSERT_EQ(5u, run.Entries.size());
  EXPECT_EQ(utf8, run.Entries[0].Name);
  EXPECT_EQ(utf8, run.Entries[1].Name);
  EXPECT_EQ("\xe2\x82\xac-euro.txt", run.Entries[2].Name);
  EXPECT_EQ(utf8, run.Entries[3].Name);
  EXPECT_EQ("\xc3\xa9", run.Entries[4].Name);
  for (size_t i = 0; i < entries.size(); i++) EXPECT_EQ(entries[i].Data, run.Entries[i].Data) << i;
}

// Names that do not fit are kept cut and marked, so that the worker can
// refuse them; the walk goes on behind them.
TEST(ZipReader, LongNamesAreBoundedAndMarked) {
  std::vector<BuildEntry> entries(5);
  entries[0].Name = std::string(519, 'k');  // fits exactly
  entries[1].Name = std::string(1039, 'n');
  entries[2].Name = std::string(1040, 'm');  // longer than the raw name buffer
  entries[3].Name = "after.txt";
  entries[4].Name = std::string(600, 'p');  // fits the raw name, not the decoded one
  for (size_t i = 0; i < entries.size(); i++) entries[i].Data = "data" + std::to_string(i);
  PatchedArchive a(BuildZip(entries));
  ArchiveRun run = ExtractArchive(a.Path);
  ASSERT_EQ(5u, run.Entries.size());
  const bool tooLong[] = {false, true, true, false, true};
  for (size_t i = 0; i < entries.size(); i++) {
    EXPECT_EQ(tooLong[i], run.Entries[i].NameTooLong) << i;
    EXPECT_EQ("data" + std::to_string(i), run.Entries[i].Data) << i;
    EXPECT_LE(run.Entries[i].Name.size(), 519u) << i;
  }
  EXPECT_EQ(std::string(519, 'k'), run.Entries[0].Name);
  EXPECT_EQ("after.txt", run.Entries[3].Name);
}

std::string NtfsField(uint64_t write) {
  std::string d(4, '\0');
  Le(&d, 1, 2);
  Le(&d, 24, 2);
  Le(&d, write, 8);
  Le(&d, write, 8);
  Le(&d, write, 8);
  return ExtraField(0x000A, d);
}

TEST(ZipReader, ExtraFieldsAreReadWithinTheirBounds) {
  const uint64_t k2020 = 132223104000000000ULL;  // 2020-01-01 as FILETIME
  const int64_t k2020Unix = 1577836800;
  std::vector<BuildEntry> entries(5);
  for (size_t i = 0; i < entries.size(); i++) {
    entries[i].Name = "e" + std::to_string(i);
    entries[i].Data = "data" + std::to_string(i);
  }
  entries[0].LocalExtra = NtfsField(k2020);
  // A central block replaces the local times, also with none.
  entries[1].LocalExtra = NtfsField(k2020);
  entries[1].CentralExtra = ExtraField(0xA220, std::string(4, '\0'));
  // A block past the 2048-byte scratch area: only its start is looked at.
  entries[2].LocalExtra = ExtraField(0xA220, std::string(1000, '\0')) + NtfsField(k2020) +
                          ExtraField(0x1234, std::string(3000, 'z')) + NtfsField(k2020 + 10000000);
  // A field claiming more than its block holds is not read.
  entries[3].LocalExtra = NtfsField(k2020).substr(0, 20);
  // A Zip64 field too short for the size it announces.
  entries[4].LieSizes = true;
  entries[4].Compressed = 5;
  entries[4].Uncompressed = 0xFFFFFFFF;
  entries[4].LocalExtra = ExtraField(0x0001, std::string(4, '\x01'));
  entries[4].CentralExtra = entries[4].LocalExtra;
  PatchedArchive a(BuildZip(entries));
  ArchiveRun run = ExtractArchive(a.Path);
  ASSERT_EQ(5u, run.Entries.size());
  EXPECT_EQ(k2020Unix, run.Entries[0].WriteTime);
  EXPECT_EQ(0, run.Entries[1].WriteTime);
  EXPECT_EQ(k2020Unix, run.Entries[2].WriteTime);
  EXPECT_EQ("data2", run.Entries[2].Data);
  EXPECT_EQ(0, run.Entries[3].WriteTime);
  EXPECT_EQ("data3", run.Entries[3].Data);
  EXPECT_EQ(0xFFFFFFFFu, run.Entries[4].Size);
  EXPECT_NE(ENTRY_OK, run.Entries[4].Result);
}

// A central record's Zip64 values are taken once, as it is read: a real
// compressed size of 0xFFFFFFFF is no marker asking for the field again.
TEST(ZipReader, CentralZip64ValuesAreTakenOnce) {
  ZipCentralRecord saved = g_Sfx.Central;
  g_Sfx.Central.uncompressedSize = 5ULL << 32;
  g_Sfx.Central.compressedSize = 0xFFFFFFFF;
  std::string values;
  Le(&values, 5ULL << 32, 8);
  Le(&values, 0xFFFFFFFF, 8);
  std::string block = ExtraField(0x0001, values);
  ZipEntry entry = {};
  ParseExtraFields(&entry, (const uint8_t*)block.data(), (uint32_t)block.size(), 0);
  EXPECT_EQ(0xFFFFFFFFu, g_Sfx.Central.compressedSize);
  EXPECT_EQ(5ULL << 32, g_Sfx.Central.uncompressedSize);
  g_Sfx.Central = saved;
}

// Attributes come from the central records; an archive whose records
// cannot all be found is not read at all (no entry gets a guess).
TEST(ZipReader, CentralRecordsGiveAttributesAndAllMustBeThere) {
  std::vector<BuildEntry> entries(3);
  entries[0].Name = "a.txt";
  entries[0].Data = "a";
  entries[0].ExternalAttributes = 0x21;  // read-only, archive
  entries[1].Name = "folder/";
  entries[2].Name = "b.txt";
  entries[2].Data = "b";
  std::string zip = BuildZip(entries);
  PatchedArchive whole(zip);
  ArchiveRun run = ExtractArchive(whole.Path);
  ASSERT_EQ(3u, run.Entries.size());
  EXPECT_EQ(0x21u, run.Entries[0].Attributes);
  EXPECT_EQ((uint32_t)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE), run.Entries[1].Attributes);
  EXPECT_EQ((uint32_t)FILE_ATTRIBUTE_ARCHIVE, run.Entries[2].Attributes);
  EXPECT_EQ("b", run.Entries[2].Data);
  // Only the first central record stays findable.
  size_t second = zip.find("PK\x01\x02", zip.find("PK\x01\x02") + 4);
  std::string cut = zip;
  cut.replace(second, 4, "XXXX");
  size_t third = cut.find("PK\x01\x02", second);
  cut.replace(third, 4, "XXXX");
  PatchedArchive a(cut);
  ArchiveRun refused = ExtractArchive(a.Path);
  EXPECT_EQ(0, refused.Opened);
  EXPECT_TRUE(refused.Entries.empty());
}

// The text.txt entry of the stored Info-ZIP archive with its declared size
// (local and central) set to size, CRC and stored length left alone.
std::string WithDeclaredSize(const char* archive, const char* member, uint32_t size, bool compressedToo) {
  std::string zip = Bytes(PackageFixture(archive).c_str());
  for (size_t at = zip.find(member); at != std::string::npos; at = zip.find(member, at + 1)) {
    bool local = zip.compare(at - 30, 4, "PK\x03\x04") == 0;
    bool central = at >= 46 && zip.compare(at - 46, 4, "PK\x01\x02") == 0;
    if (!local && !central) continue;
    size_t field = local ? at - 30 + 22 : at - 46 + 24;
    for (int i = 0; i < 4; i++) zip[field + i] = (char)(size >> (8 * i));
    if (compressedToo)
      for (int i = 0; i < 4; i++) zip[field - 4 + i] = (char)(size >> (8 * i));
  }
  return zip;
}

TEST(EntryPipeline, DeclaredSizeBoundsWhatIsWritten) {
  std::string text = SourceFile("text.txt");
  struct Case {
    const char* Archive;
    uint32_t Declared;
    int Result;
  } cases[] = {
      // A bomb stops at its declared size; the entry fails.
      {"iz_deflate.zip", 1000, ENTRY_TOO_LONG},
      {"iz_deflate.zip", (uint32_t)text.size() + 1, ENTRY_SHORT},
      {"iz_deflate.zip", (uint32_t)text.size(), ENTRY_OK},
  };
  for (const Case& c : cases) {
    PatchedArchive a(WithDeclaredSize(c.Archive, "text.txt", c.Declared, false));
    ArchiveRun run = ExtractArchive(a.Path);
    const Extracted* e = run.Find("text.txt");
    ASSERT_TRUE(e);
    EXPECT_EQ(c.Result, e->Result) << c.Declared;
    EXPECT_EQ(text.substr(0, c.Declared), e->Data) << c.Declared;
    EXPECT_EQ(ENTRY_OK, run.Find("random.bin")->Result);  // the walk goes on behind it
  }
}

TEST(EntryPipeline, UncompressedSizeIsComparedInSixtyFourBits) {
  // Five stored bytes declared as 4 GiB + 5 by a Zip64 field.
  BuildEntry e;
  e.Name = "big";
  e.Data = "12345";
  e.LieSizes = true;
  e.Compressed = 5;
  e.Uncompressed = 0xFFFFFFFF;
  std::string z64;
  Le(&z64, (1ULL << 32) + 5, 8);
  e.LocalExtra = ExtraField(0x0001, z64);
  e.CentralExtra = e.LocalExtra;
  PatchedArchive a(BuildZip({e}));
  ArchiveRun run = ExtractArchive(a.Path);
  ASSERT_EQ(1u, run.Entries.size());
  EXPECT_EQ((1ULL << 32) + 5, run.Entries[0].Size);
  EXPECT_EQ(ENTRY_SHORT, run.Entries[0].Result);
}

// Stored or deflated, an entry without data is an empty file, judged by its
// size and CRC like any other.
TEST(EntryPipeline, EntriesWithoutDataAreEmptyFiles) {
  for (uint16_t method : {0, 8}) {
    BuildEntry e;
    e.Name = "empty";
    e.Method = method;
    PatchedArchive a(BuildZip({e}));
    ArchiveRun run = ExtractArchive(a.Path);
    ASSERT_EQ(1u, run.Entries.size()) << method;
    EXPECT_EQ(ENTRY_OK, run.Entries[0].Result) << method;
    EXPECT_EQ("", run.Entries[0].Data) << method;
  }
}

// A stray local header in front of the zip (a package's image may hold
// one) is none of its entries: only what the central directory lists is.
TEST(ZipReader, AStrayHeaderInFrontIsNoEntry) {
  BuildEntry stray;
  stray.Name = "stray";
  std::string fake = BuildZip({stray});
  fake = fake.substr(0, fake.find("PK\x01\x02", 0));  // its local header and data only
  BuildEntry real;
  real.Name = "real";
  real.Data = std::string(4096, 'a');
  PatchedArchive a(BuildZip({real}, "STUB" + fake));
  ArchiveRun run = ExtractArchive(a.Path);
  ASSERT_EQ(1u, run.Entries.size());
  EXPECT_EQ("real", run.Entries[0].Name);
  EXPECT_EQ(ENTRY_OK, run.Entries[0].Result);
  EXPECT_EQ(real.Data, run.Entries[0].Data);
}

TEST(EntryPipeline, FailedWriteFailsTheEntry) {
  for (const char* archive : {"iz_deflate.zip", "iz_store.zip", "7z_deflate64.zip"}) {
    ArchiveRun run = ExtractArchive(PackageFixture(archive), nullptr, GENERIC_READ);
    const Extracted* e = run.Find("text.txt");
    ASSERT_TRUE(e) << archive;
    EXPECT_EQ(ENTRY_WRITE, e->Result) << archive;
    // An empty file needs no write and still passes.
    EXPECT_EQ(ENTRY_OK, run.Find("empty.txt")->Result) << archive;
  }
}

TEST(EntryPipeline, BrokenDeflateDataFails) {
  std::string zip = Bytes(PackageFixture("iz_deflate.zip").c_str());
  size_t name = zip.find("text.txt");
  size_t data = name + 8 + (uint8_t)zip[name - 2];
  std::string garbled = zip;
  for (int i = 0; i < 64; i++) garbled[data + 100 + i] = (char)0xFF;
  std::string bad = zip;
  bad[data] = (char)0x07;  // block type 3 as the first block
  for (const std::string* z : {&garbled, &bad}) {
    PatchedArchive a(*z);
    ArchiveRun run = ExtractArchive(a.Path);
    ASSERT_TRUE(run.Find("text.txt"));
    EXPECT_NE(ENTRY_OK, run.Find("text.txt")->Result);
    EXPECT_EQ(ENTRY_OK, run.Find("random.bin")->Result);
  }
}

TEST(EntryPipeline, Crc32OfKnownData) {
  MakeCrcTable();
  EXPECT_EQ(0x352441C2u, UpdateCrc32(0, "abc", 3));
  EXPECT_EQ(0xCBF43926u, UpdateCrc32(UpdateCrc32(0, "1234", 4), "56789", 5));
  EXPECT_EQ(0u, UpdateCrc32(0, "", 0));
}

TEST(EntryPipeline, CancelStopsEveryMethodBeforeItsNextWrite) {
  for (const char* archive : {"iz_store.zip", "iz_deflate.zip", "7z_deflate64.zip"}) {
    HANDLE file = CreateFileW(PackageFixture(archive).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    g_Sfx.ExtractAbortCode = ABORT_NONE;
    AttachArchive(file);
    ASSERT_GT(OpenZipArchive(ArchiveSize()), 0);
    static uint8_t buffer[kWorkBufferBytes];
    static ZipEntry entry;
    do {
      ASSERT_TRUE(FindNextLocalHeader(&entry)) << archive;
    } while (entry.uncompressedSize == 0);
    TempDir out;
    HANDLE o = CreateFileW(out.File(L"x").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    g_Sfx.ExtractAbortCode = ABORT_CANCELLED;
    EXPECT_EQ(ENTRY_ABORTED, ExtractEntry(&entry, o, buffer)) << archive;
    EXPECT_EQ(0u, g_Sfx.OutputWritten) << archive;
    g_Sfx.ExtractAbortCode = ABORT_NONE;
    CloseHandle(o);
    DetachArchive();
    CloseHandle(file);
  }
}

}  // namespace

namespace {

TEST(ZipReader, Zip64EndRecordIsFollowedFromTheLocator) {
  std::string zip = ReadFileBytes(PackageFixture("iz_zip64.zip"));
  size_t end = zip.rfind("PK\x05\x06");
  ASSERT_EQ(0, zip.compare(end - 20, 4, "PK\x06\x07"));
  std::string marker = zip;
  memset(&marker[end + 12], 0xFF, 8);  // size and offset only in the Zip64 record
  std::string noRecord = marker;
  noRecord[end - 20 - 56] = 'X';  // locator names a record that is not there
  const OpenCase cases[] = {
      {"as written", zip, true},
      {"end record with markers", marker, true},
      {"behind 5000 bytes", std::string(5000, 's') + marker, true},
      {"no Zip64 end record", noRecord, false},
  };
  for (const OpenCase& c : cases) {
    PatchedArchive a(c.Bytes);
    ArchiveRun run = ExtractArchive(a.Path);
    EXPECT_EQ(c.Opens, run.Opened > 0) << c.What;
    if (!c.Opens) continue;
    ASSERT_TRUE(run.Find("random.bin")) << c.What;
    EXPECT_EQ(SourceFile("random.bin"), run.Find("random.bin")->Data) << c.What;
  }
}

TEST(ZipReader, StrongEncryptionIsRefusedWithTheArchiveMessage) {
  BuildEntry e;
  e.Name = "secret";
  e.Data = "x";
  e.Flags = 0x3341;  // encrypted, strong encryption, high byte 0x33
  PatchedArchive a(BuildZip({e}));
  ArchiveRun run = ExtractArchive(a.Path);
  EXPECT_GT(run.Opened, 0);
  EXPECT_TRUE(run.Entries.empty());
  EXPECT_EQ(ABORT_ERROR, g_Sfx.ExtractAbortCode);
  EXPECT_EQ(kNotSupportedString, g_Sfx.LastErrorString);
}

}  // namespace

namespace {

std::vector<BuildEntry> Lettered(const char* names) {
  std::vector<BuildEntry> entries;
  for (const char* n = names; *n; n++) entries.push_back({std::string(1, *n) + ".txt", std::string(40, *n)});
  return entries;
}

std::vector<std::string> Names(const ArchiveRun& run) {
  std::vector<std::string> names;
  for (const Extracted& e : run.Entries) names.push_back(e.Name);
  return names;
}

// The archive opens and gives exactly these entries, each whole; lettered
// entries hold 40 of their name's first letter.
void ExpectWholeEntries(const std::string& bytes, const std::vector<std::string>& names, const char* what,
                        bool lettered) {
  PatchedArchive a(bytes);
  ArchiveRun run = ExtractArchive(a.Path);
  ASSERT_GT(run.Opened, 0) << what;
  EXPECT_EQ(Names(run), names) << what;
  for (const Extracted& e : run.Entries) {
    EXPECT_EQ(ENTRY_OK, e.Result) << what << " " << e.Name;
    if (lettered) {
      EXPECT_EQ(std::string(40, e.Name[0]), e.Data) << what << " " << e.Name;
    }
  }
}

// The central directory is the list of entries, each found through its own
// local-header offset: local headers in another order, and local headers it
// does not list (an entry deleted without rewriting the data), change
// nothing.
TEST(ZipReader, EntriesAreTheCentralDirectorysInItsOrder) {
  std::vector<BuildEntry> entries = Lettered("abcde");
  entries[2].Listed = false;
  entries[4].Listed = false;
  struct Case {
    const char* What;
    std::vector<size_t> Order;
  } cases[] = {
      {"as listed", {}},
      {"reversed", {4, 3, 2, 1, 0}},
      {"shuffled", {3, 0, 4, 1, 2}},
      {"unlisted one last", {0, 1, 3, 2, 4}},
  };
  for (const Case& c : cases) {
    ZipLayout layout;
    layout.LocalOrder = c.Order;
    ExpectWholeEntries(BuildZip(entries, "", layout), {"a.txt", "b.txt", "d.txt"}, c.What, true);
  }
}

// The end record in use is the one whose comment reaches exactly to the end
// of the file. A comment may hold a whole other archive, with an end record
// (and a Zip64 one) of its own that reaches the end as well: that is the
// comment's text, not the archive.
TEST(ZipReader, EndRecordIsTheOneWhoseCommentReachesTheEnd) {
  std::vector<BuildEntry> inner = {{"decoy.txt", "from the comment"}};
  ZipLayout innerZip64;
  innerZip64.Zip64 = true;
  std::string plain = BuildZip(inner), zip64 = BuildZip(inner, "", innerZip64);
  std::string overlong = plain;  // its own comment said to be longer than what follows
  overlong[overlong.size() - 2] = 9;
  overlong += "abc";
  struct Case {
    const char* What;
    std::string Comment;
    bool Zip64;
  } cases[] = {
      {"an archive as the comment", plain, false},
      {"an archive and text", plain + "more words", false},
      {"a Zip64 archive as the comment", zip64, false},
      {"a Zip64 archive and text", zip64 + "more words", false},
      {"behind a Zip64 end record", plain, true},
      {"a signature with too few bytes behind", "text PK\x05\x06 more", false},
      {"an end record cut short", plain.substr(0, plain.size() - 1), false},
      {"an end record whose comment runs past the end", overlong, false},
  };
  for (const Case& c : cases) {
    ZipLayout layout;
    layout.Comment = c.Comment;
    layout.Zip64 = c.Zip64;
    ExpectWholeEntries(BuildZip(Lettered("xy"), "", layout), {"x.txt", "y.txt"}, c.What, false);
  }
}

// Bytes behind the end record (a comment said to be shorter than what
// follows, padding, junk, a copy with bytes too many) change nothing, and
// the end record's disk numbers do not keep its entries from being read.
TEST(ZipReader, BytesBehindTheEndRecordAreNoReasonToRefuse) {
  std::string zip = BuildZip(Lettered("xy"));
  std::string commented = WithComment(zip, 5, 'c');
  std::string shortComment = commented;
  shortComment[shortComment.size() - 5 - 2] = 4;
  std::string disks = zip;  // read all the same (the worker reports a disk of its own)
  disks[disks.size() - 22 + 4] = 2;
  disks[disks.size() - 22 + 6] = 1;
  struct Case {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"junk behind", zip + "trailing bytes"},
      {"a comment one byte shorter than what follows", shortComment},
      {"padding behind a comment", commented + std::string(4096, '\0')},
      {"a copy three bytes too long", zip + std::string(3, '\0')},
      {"disk numbers in the end record", disks},
  };
  for (const Case& c : cases) {
    ExpectWholeEntries(c.Bytes, {"x.txt", "y.txt"}, c.What, false);
  }
}

// A stored entry holding a zip whose end record's comment reaches exactly to
// the end of the file: the entries are the real archive's, not that zip's.
TEST(ZipReader, AnArchiveInsideAnEntryIsThatEntrysData) {
  std::string inner = BuildZip({{"decoy.txt", "from the hidden archive"}});
  std::vector<BuildEntry> entries = {{"a.txt", "alpha"}, {"inner.zip", inner}, {"b.txt", "beta"}};
  std::string zip = BuildZip(entries);
  // The inner end record's comment is made to run to the end of the outer file.
  size_t innerEnd = zip.find(inner) + inner.size() - 22;
  size_t rest = zip.size() - (innerEnd + 22);
  entries[1].Data[inner.size() - 2] = (char)(rest & 0xFF);
  entries[1].Data[inner.size() - 1] = (char)(rest >> 8);
  zip = BuildZip(entries);
  ASSERT_EQ(zip.size(), innerEnd + 22 + rest);
  PatchedArchive a(zip);
  ArchiveRun run = ExtractArchive(a.Path);
  ASSERT_GT(run.Opened, 0);
  ASSERT_EQ(Names(run), (std::vector<std::string>{"a.txt", "inner.zip", "b.txt"}));
  for (const Extracted& e : run.Entries) EXPECT_EQ(ENTRY_OK, e.Result) << e.Name;
  EXPECT_EQ(entries[1].Data, run.Entries[1].Data);
}

// Only the central record names a file: a Unicode path field in the local
// header (with the CRC of the central name) names nothing; the central
// record's own field does.
TEST(ZipReader, ALocalUnicodePathFieldNamesNothing) {
  BuildEntry e{"a.txt", "named by the central record"};
  std::string field = "\x01";
  Le(&field, Crc("a.txt"), 4);
  field += "renamed-by-local.txt";
  e.LocalExtra = ExtraField(0x7075, field);
  ExpectWholeEntries(BuildZip({e}), {"a.txt"}, "a local field", false);
  e.CentralExtra = e.LocalExtra;
  ExpectWholeEntries(BuildZip({e}), {"renamed-by-local.txt"}, "a central field", false);
}

// The file is named by its central record; the local name only tells where
// the data begins. An end record's entry count that the central records
// belie is no reason to refuse either.
TEST(ZipReader, CentralRecordsNameTheEntriesAndFillTheDirectory) {
  std::string zip = BuildZip(Lettered("xyz"));
  std::string renamed = zip;
  renamed[renamed.find("y.txt")] = 'Q';  // the local header's copy comes first
  size_t end = zip.rfind("PK\x05\x06");
  std::string counted = zip;
  counted[end + 8] = counted[end + 10] = 7;
  ZipLayout zip64;
  zip64.Zip64 = true;
  std::string big = BuildZip(Lettered("xyz"), "", zip64);
  size_t record = big.rfind("PK\x06\x06");
  big[record + 32] = 0x55;  // the total, whatever the end record says
  big[record + 38] = 0x11;
  struct Case {
    const char* What;
    std::string Bytes;
  } cases[] = {
      {"another local name", renamed},
      {"a count of 7", counted},
      {"a Zip64 count of garbage", big},
  };
  for (const Case& c : cases) {
    ExpectWholeEntries(c.Bytes, {"x.txt", "y.txt", "z.txt"}, c.What, true);
  }
}

// Entries that share bytes (a zip bomb: each passes its CRC, and a few
// kilobytes write gigabytes) or take the central directory's are refused
// before anything is read. Spans that merely touch are no overlap, and an
// entry whose sizes put its data beyond the file fails alone.
TEST(ZipReader, EntriesSharingBytesAreRefused) {
  std::vector<BuildEntry> three = Lettered("abc");
  std::string zip = BuildZip(three);
  size_t directory = zip.find("PK\x01\x02");
  auto centralOf = [&](std::string& z, int i) {
    size_t at = z.find("PK\x01\x02");
    for (int k = 0; k < i; k++) at = z.find("PK\x01\x02", at + 4);
    return at;
  };
  auto setLe32 = [](std::string* z, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) (*z)[at + i] = (char)(v >> (8 * i));
  };
  std::string sameHeader = zip;  // b's record names a's local header
  setLe32(&sameHeader, centralOf(sameHeader, 1) + 42, 0);
  std::string intoNext = zip;  // a's data said to run into b's header
  for (size_t at : {(size_t)18, centralOf(intoNext, 0) + 20}) setLe32(&intoNext, at, 41);
  std::string intoDirectory = zip;  // c's data said to run into the directory
  size_t c = zip.find("c.txt") - 30;
  for (size_t at : {c + 18, centralOf(intoDirectory, 2) + 20}) setLe32(&intoDirectory, at, 41);
  std::string pastTheEnd = zip;  // c's data said to run past the file: c alone fails
  for (size_t at : {c + 18, centralOf(pastTheEnd, 2) + 20}) setLe32(&pastTheEnd, at, 100000);
  ASSERT_EQ(c + 30 + 5 + 40, directory);
  const OpenCase cases[] = {
      {"as written", zip, true},
      {"two records, one local header", sameHeader, false},
      {"data into the next local header", intoNext, false},
      {"data into the central directory", intoDirectory, false},
      {"data past the end of the file", pastTheEnd, true},
  };
  for (const OpenCase& k : cases) {
    PatchedArchive a(k.Bytes);
    ArchiveRun run = ExtractArchive(a.Path);
    EXPECT_EQ(k.Opens, run.Opened > 0) << k.What;
    if (!k.Opens) {
      EXPECT_TRUE(run.Entries.empty()) << k.What;
      continue;
    }
    ASSERT_EQ(3u, run.Entries.size()) << k.What;
    EXPECT_EQ(ENTRY_OK, run.Entries[0].Result) << k.What;
    EXPECT_EQ(ENTRY_OK, run.Entries[1].Result) << k.What;
  }
}

}  // namespace

namespace {

// Opens the file as the program does: whether it opened, and the reads that
// went to the file.
int64_t OpenCountingReads(const std::wstring& path, uint32_t* reads) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, file);
  g_Sfx.ExtractAbortCode = ABORT_NONE;
  AttachArchive(file);
  int64_t opened = OpenZipArchive(ArchiveSize());
  *reads = g_Sfx.Archive.FileReads;
  DetachArchive();
  CloseHandle(file);
  return opened;
}

std::string Repeated(const std::string& unit, size_t bytes) {
  std::string s;
  s.reserve(bytes + unit.size());
  while (s.size() < bytes) s += unit;
  return s;
}

// The end record is looked for at the end of the file only, in one read,
// as far back as other readers look (an archive with 70,000 bytes of junk
// behind it opens); files made of end signatures, of end records whose
// directory or Zip64 record lies far behind them, or an archive behind
// megabytes of them, are refused after a few reads. The end record nearest
// to the end is the archive's: a signature in the junk behind one whose
// directory is not there makes no archive, however sound the one before.
TEST(ZipReader, EndRecordIsLookedForAtTheEndOfTheFileOnly) {
  const size_t kBytes = 8 << 20;
  std::string distant = "PK\x05\x06";  // a directory of 128 KiB at offset 0
  Le(&distant, 0, 8);
  Le(&distant, 0x20000, 4);
  Le(&distant, 0, 6);
  std::string located = "PK\x06\x07";  // a locator naming a Zip64 record at 256
  Le(&located, 0, 4);
  Le(&located, 256, 8);
  Le(&located, 1, 4);
  located += "PK\x05\x06";
  Le(&located, 0, 8);
  Le(&located, 0xFFFFFFFF, 8);
  Le(&located, 0, 2);
  ASSERT_EQ(22u, distant.size());
  ASSERT_EQ(42u, located.size());
  std::string zip = BuildZip(Lettered("xy"));
  std::string fakeEnd = "PK\x05\x06";
  fakeEnd += std::string(18, '\x07');
  const OpenCase cases[] = {
      {"end signatures only", Repeated("PK\x05\x06", kBytes), false},
      {"end records with their directory far behind", Repeated(distant, kBytes), false},
      {"end records behind Zip64 locators", Repeated(located, kBytes), false},
      {"an archive with end signatures behind", zip + Repeated("PK\x05\x06", kBytes), false},
      {"an archive with 70,000 bytes of junk behind", zip + std::string(70000, '\x01'), true},
      {"an end signature in the junk", zip + "junk" + fakeEnd + "more", false},
  };
  for (const OpenCase& c : cases) {
    PatchedArchive a(c.Bytes);
    uint32_t reads = 0;
    EXPECT_EQ(c.Opens, OpenCountingReads(a.Path, &reads) > 0) << c.What;
    EXPECT_LT(reads, 8u) << c.What;
  }
}

// An archive whose own end record is damaged, holding a stored zip whose
// end record's comment reaches the end of the file: the directory is found
// as the damaged record's other fields put it, or the archive is refused;
// the zip inside is never taken for it.
TEST(ZipReader, ADamagedEndRecordIsNeverPassedOverForOneInsideAnEntry) {
  std::string inner = BuildZip({{"decoy.txt", "from the hidden archive"}});
  std::vector<BuildEntry> entries = {{"a.txt", "alpha"}, {"inner.zip", inner}, {"b.txt", "beta"}};
  std::string zip = BuildZip(entries);
  size_t innerEnd = zip.find(inner) + inner.size() - 22;
  size_t rest = zip.size() - (innerEnd + 22);
  entries[1].Data[inner.size() - 2] = (char)(rest & 0xFF);
  entries[1].Data[inner.size() - 1] = (char)(rest >> 8);
  zip = BuildZip(entries);
  size_t end = zip.size() - 22;
  auto set32 = [](std::string z, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) z[at + i] = (char)(v >> (8 * i));
    return z;
  };
  uint32_t size = ReadLe32((const uint8_t*)&zip[end + 12]), offset = ReadLe32((const uint8_t*)&zip[end + 16]);
  // A Zip64 end record and locator put in front of the right end record.
  auto zip64 = [&](int64_t sizeDelta, int64_t offsetDelta, uint64_t locatorNames, bool record) {
    std::string z = zip.substr(0, end);
    if (record) {
      Le(&z, 0x06064B50, 4);
      Le(&z, 44, 8);
      Le(&z, 45, 4);
      Le(&z, 0, 8);
      Le(&z, 3, 8);
      Le(&z, 3, 8);
      Le(&z, size + sizeDelta, 8);
      Le(&z, offset + offsetDelta, 8);
    }
    Le(&z, 0x07064B50, 4);
    Le(&z, 0, 4);
    Le(&z, locatorNames, 8);
    Le(&z, 1, 4);
    return z + zip.substr(end);
  };
  struct Case {
    const char* What;
    std::string Bytes;
    bool Opens;
  } cases[] = {
      {"as written", zip, true},
      {"its directory size one short", set32(zip, end + 12, size - 1), true},
      {"its directory size one over", set32(zip, end + 12, size + 1), true},
      {"its directory said to be empty", set32(zip, end + 12, 0), true},
      {"its offset a Zip64 marker without a locator", set32(zip, end + 16, 0xFFFFFFFF), false},
      {"a Zip64 size one over", zip64(1, 0, offset + size, true), true},
      {"a Zip64 offset one short", zip64(0, -1, offset + size, true), true},
      {"a locator naming no Zip64 end record", zip64(0, 0, 3, false), true},
      {"its end record cut off", zip.substr(0, end), false},
      {"its end record cut short", zip.substr(0, end + 10), false},
  };
  for (const Case& c : cases) {
    PatchedArchive a(c.Bytes);
    ArchiveRun run = ExtractArchive(a.Path);
    EXPECT_EQ(c.Opens, run.Opened > 0) << c.What;
    if (!c.Opens) continue;
    const std::vector<std::string> real = {"a.txt", "inner.zip", "b.txt"};
    EXPECT_EQ(Names(run), real) << c.What;
    if (Names(run) != real) continue;
    for (const Extracted& e : run.Entries) EXPECT_EQ(ENTRY_OK, e.Result) << c.What << " " << e.Name;
    EXPECT_EQ(entries[1].Data, run.Entries[1].Data) << c.What;
  }
}

// A local header that says otherwise than its central record (method,
// encryption, sizes or CRC without a data descriptor) or a central record
// on another disk: nothing tells which one is right, and that entry fails.
// Other flags may differ, and the local name, except in an archive whose
// comment holds another zip (readers walking its local headers take their
// names).
TEST(ZipReader, ALocalHeaderContradictingItsCentralRecordFailsItsEntry) {
  std::string zip = BuildZip(Lettered("xyz"));
  ZipLayout commented;
  commented.Comment = BuildZip({{"decoy.txt", "from the comment"}});
  std::string withZip = BuildZip(Lettered("xyz"), "", commented);
  auto renamed = [](std::string z) {
    z[z.find("y.txt")] = 'q';  // the local header's copy comes first
    return z;
  };
  size_t directory = zip.find("PK\x01\x02");
  size_t y = zip.find("PK\x01\x02", directory + 4);
  auto changed = [&](size_t at, uint32_t v, int n) {
    std::string z = zip;
    for (int i = 0; i < n; i++) z[at + i] = (char)(v >> (8 * i));
    return z;
  };
  struct Case {
    const char* What;
    std::string Bytes;
    bool Fails;
  } cases[] = {
      {"another method", changed(y + 10, 8, 2), true},
      {"said to be encrypted", changed(y + 8, 1, 2), true},
      {"a compressed size one short", changed(y + 20, 39, 4), true},
      {"an uncompressed size one over", changed(y + 24, 41, 4), true},
      {"another CRC", changed(y + 16, 0x12345678, 4), true},
      {"on disk 1", changed(y + 34, 1, 2), true},
      {"a data descriptor said to follow", changed(y + 8, 8, 2), false},
      {"another local name", renamed(zip), false},
      {"another local name, a zip in the comment", renamed(withZip), true},
  };
  for (const Case& c : cases) {
    PatchedArchive a(c.Bytes);
    ArchiveRun run = ExtractArchive(a.Path);
    ASSERT_GT(run.Opened, 0) << c.What;
    ASSERT_EQ(3u, run.Entries.size()) << c.What;
    EXPECT_EQ(ENTRY_OK, run.Entries[0].Result) << c.What;
    EXPECT_EQ(c.Fails ? kDamaged : ENTRY_OK, run.Entries[1].Result) << c.What;
    EXPECT_EQ(ENTRY_OK, run.Entries[2].Result) << c.What;
  }
}

// Behind a data descriptor the sizes are the central record's, and the
// descriptor is whichever of its four forms (signature or not, 32-bit or
// Zip64 sizes) holds them: a 32-bit one behind a local Zip64 field is no
// overlap with the next entry. An empty entry whose extra block runs into
// the next header reads nothing from there either.
TEST(ZipReader, DescriptorsOfEveryFormAndEmptyEntriesOverlapNothing) {
  auto put32 = [](std::string* z, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) (*z)[at + i] = (char)(v >> (8 * i));
  };
  std::string zip64Field;
  Le(&zip64Field, 0, 8);
  Le(&zip64Field, 0, 8);
  for (int form = 0; form < 4; form++) {
    bool signature = form & 1, wide = form & 2;
    std::vector<BuildEntry> entries = Lettered("xyz");
    entries[1].Flags = ZIPFLAG_DESCRIPTOR;
    entries[1].LocalExtra = ExtraField(1, zip64Field);
    std::string z = BuildZip(entries), d;
    if (signature) Le(&d, 0x08074B50, 4);
    Le(&d, Crc(entries[1].Data), 4);
    Le(&d, 40, wide ? 8 : 4);
    Le(&d, 40, wide ? 8 : 4);
    // The descriptor behind y's data; every offset behind it moves.
    size_t at = z.find(std::string(40, 'y')) + 40;
    z.insert(at, d);
    for (size_t r = z.find("PK\x01\x02"); r != std::string::npos; r = z.find("PK\x01\x02", r + 4)) {
      uint32_t local = ReadLe32((const uint8_t*)&z[r + 42]);
      if (local >= at) put32(&z, r + 42, local + (uint32_t)d.size());
    }
    size_t end = z.rfind("PK\x05\x06");
    put32(&z, end + 16, ReadLe32((const uint8_t*)&z[end + 16]) + d.size());
    std::string what = std::to_string(d.size()) + "-byte descriptor";
    ExpectWholeEntries(z, {"x.txt", "y.txt", "z.txt"}, what.c_str(), true);
  }
  std::vector<BuildEntry> entries = {{"e.txt", ""}, {"x.txt", std::string(40, 'x')}};
  entries[0].LocalExtra = ExtraField(0x5455, "\x01\x00\x00\x00\x00");
  std::string z = BuildZip(entries);
  z[28] = (char)(entries[0].LocalExtra.size() + 1);
  ExpectWholeEntries(z, {"e.txt", "x.txt"}, "an empty entry's extra block into the next header", false);
}

// An archive without entries behind other bytes (a package of an empty zip)
// opens with none, also as Zip64; at offset 0 it is refused as ever. An
// empty end record in junk behind an archive is the nearest one, and its
// comment does not reach the end: no archive.
TEST(ZipReader, AnEmptyArchiveBehindOtherBytesOpensWithNoEntries) {
  ZipLayout zip64;
  zip64.Zip64 = true;
  std::string empty = BuildZip({});
  ASSERT_EQ(22u, empty.size());
  struct Case {
    const char* What;
    std::string Bytes;
    bool Opens;
    size_t Entries;
  } cases[] = {
      {"behind a program", BuildZip({}, "MZ program"), true, 0},
      {"Zip64 behind a program", BuildZip({}, "MZ program", zip64), true, 0},
      {"alone", empty, false, 0},
      {"with a comment", BuildZip({}, "MZ program", ZipLayout{{}, "words", false}), true, 0},
      {"in junk behind an archive", BuildZip(Lettered("xy")) + "junk" + empty + "more", false, 0},
  };
  for (const Case& c : cases) {
    PatchedArchive a(c.Bytes);
    ArchiveRun run = ExtractArchive(a.Path);
    EXPECT_EQ(c.Opens, run.Opened > 0) << c.What;
    EXPECT_EQ(c.Entries, run.Entries.size()) << c.What;
    for (const Extracted& e : run.Entries) EXPECT_EQ(ENTRY_OK, e.Result) << c.What << " " << e.Name;
  }
}

}  // namespace
