/*
 * Tests the payload header and its surroundings: reading the fixed-size header, which must match
 * the packer's bytes exactly, then merging it with command-line switches. They also cover
 * expanding %name% destination templates through the replaceable g_SfxFolders lookup, cleaning
 * entry names and resolving them below the destination, and finding where the payload starts
 * behind a PE image. Most tests are tables of cases checked one by one, with the input echoed as
 * UTF-8 on failure. Tests that replace g_SfxFolders restore it afterwards, so later tests see the
 * real lookup.
 */
#include "package/sfxheader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The count n includes the terminator, so n - 1 characters are kept; a failed conversion gives an
// empty string.
std::string Narrow(const wchar_t* w) {
  char b[2048];
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, b, sizeof b, nullptr, nullptr);
  return n > 0 ? std::string(b, n - 1) : std::string();
}

std::string PackageFile(const wchar_t* name) { return ReadFileBytes(FixturePath((std::wstring(L"package\\") + name).c_str())); }

SfxPayloadHeader FullHeader() {
  SfxPayloadHeader h;
  // Zeroing first makes padding and unused fields zero, so the whole struct can be compared byte
  // for byte with the packer's file.
  memset(&h, 0, sizeof h);
  memcpy(h.Magic, "MOBRAL", 6);
  h.Kind = '6';
  h.Charset = 'U';
  wcscpy(h.Destination, L"%temp%\\Vantrel \u00fc");
  wcscpy(h.Command, L"setup.exe /q");
  h.OverwriteWithoutAsking = 1;
  h.DeleteAfterRun = 1;
  h.SkipConfirmation = 1;
  h.PayloadCrc = 0xDEADBEEF;
  wcscpy(h.QuestionCaption, L"Caption");
  wcscpy(h.QuestionText, L"Go on?");
  return h;
}

TEST(SfxHeader, AgreesWithTheBuildsPacker) {
  std::string packed = PackageFile(L"header.bin");
  // The fixture must be exactly one header long; otherwise the byte comparison below could not
  // line up field by field.
  ASSERT_EQ(packed.size(), (size_t)kSfxHeaderBytes);
  SfxPayloadHeader mine = FullHeader();
  EXPECT_EQ(packed, std::string((const char*)&mine, sizeof mine));

  SfxPayloadHeader read;
  ASSERT_EQ(ReadSfxHeader((const uint8_t*)packed.data(), packed.size(), &read), 1);
  EXPECT_EQ(read.Kind, '6');
  EXPECT_STREQ(read.Destination, L"%temp%\\Vantrel \u00fc");
  EXPECT_STREQ(read.Command, L"setup.exe /q");
  EXPECT_EQ(read.OverwriteWithoutAsking, 1);
  EXPECT_EQ(read.OpenFolderAfterwards, 0);
  EXPECT_EQ(read.DeleteAfterRun, 1);
  EXPECT_EQ(read.SkipConfirmation, 1);
  EXPECT_EQ(read.PayloadCrc, 0xDEADBEEFu);
  EXPECT_STREQ(read.QuestionCaption, L"Caption");
  EXPECT_STREQ(read.QuestionText, L"Go on?");
}

TEST(SfxHeader, RulesOfReading) {
  struct Case {
    const char* what;
    // Besides real byte offsets, -2 and -3 mark cases that fill Command or QuestionText to the
    // brim, so no terminator is left.
    int offset;  // byte changed, -1 none
    uint8_t value;
    bool emptyCommand;
    size_t length;
    int accepted;
  } cases[] = {
      {"whole header", -1, 0, false, kSfxHeaderBytes, 1},
      {"kind byte is not compared", 6, 'x', false, kSfxHeaderBytes, 1},
      {"first magic byte", 0, 'm', false, kSfxHeaderBytes, 0},
      {"sixth magic byte", 5, 'X', false, kSfxHeaderBytes, 0},
      {"charset mark", 7, 'A', false, kSfxHeaderBytes, 0},
      {"one byte short", -1, 0, false, kSfxHeaderBytes - 1, 0},
      {"command without terminator", -2, 0, false, kSfxHeaderBytes, 0},
      {"question without terminator", -3, 0, false, kSfxHeaderBytes, 0},
  };
  for (const Case& c : cases) {
    SfxPayloadHeader h = FullHeader();
    uint8_t* b = (uint8_t*)&h;
    // Bytes 0 to 5 are the magic, 6 is the kind and 7 the charset mark; changing any of them
    // except the kind makes reading refuse.
    if (c.offset >= 0) b[c.offset] = c.value;
    if (c.offset == -2) wmemset(h.Command, L'x', kSfxCommandUnits);
    if (c.offset == -3) wmemset(h.QuestionText, L'x', kSfxQuestionUnits);
    SfxPayloadHeader out;
    // The length is passed separately, so a buffer one byte short of kSfxHeaderBytes is refused
    // even though the struct behind it is whole.
    EXPECT_EQ(ReadSfxHeader(b, c.length, &out), c.accepted) << c.what;
  }
}

TEST(SfxHeader, EmptyCommandClearsDeleteAndKind) {
  SfxPayloadHeader h = FullHeader();
  h.Command[0] = 0;
  SfxPayloadHeader out;
  // FullHeader has Kind '6' and DeleteAfterRun 1; with no command, reading turns Kind into '3' and
  // clears DeleteAfterRun.
  ASSERT_EQ(ReadSfxHeader((const uint8_t*)&h, sizeof h, &out), 1);
  EXPECT_EQ(out.DeleteAfterRun, 0);
  EXPECT_EQ(out.Kind, '3');
}

TEST(SfxHeader, HeaderValuesWinOverSwitches) {
  SfxPayloadHeader s;
  ClearSfxSettings(&s);
  wchar_t archive[MAX_PATH], dest[MAX_PATH];
  // /N clears OpenFolderAfterwards and /O sets OverwriteWithoutAsking, so each header value below
  // visibly replaces a switch's.
  ASSERT_EQ(ScanSfxCommandLine(L"/E:other.exe /N /O", &s, archive, MAX_PATH, dest, MAX_PATH), 1);
  SfxPayloadHeader shipped = FullHeader();
  shipped.OverwriteWithoutAsking = 0;
  shipped.OpenFolderAfterwards = 1;
  TakeHeaderSettings(&s, shipped);
  EXPECT_STREQ(s.Command, L"setup.exe /q");
  EXPECT_EQ(s.OverwriteWithoutAsking, 0);
  EXPECT_EQ(s.OpenFolderAfterwards, 1);
  EXPECT_EQ(s.Kind, '6');
}

// A small image: MZ, PE signature, optional header of 0xF0 bytes, sections.
std::vector<uint8_t> Image(const std::vector<std::pair<uint32_t, uint32_t>>& sections, uint32_t pe = 0x80) {
  std::vector<uint8_t> b(1024, 0);
  b[0] = 'M';
  b[1] = 'Z';
  memcpy(&b[60], &pe, 4);
  // The guard keeps the writes inside the 1024 bytes; with a pe of 0, the signature lands on and
  // replaces the MZ bytes.
  if (pe + 24 < b.size()) {
    memcpy(&b[pe], "PE\0\0", 4);
    uint16_t n = (uint16_t)sections.size(), opt = 0xF0;
    memcpy(&b[pe + 6], &n, 2);
    memcpy(&b[pe + 20], &opt, 2);
    // Section entries start behind the 24 bytes of signature and file header plus the 0xF0-byte
    // optional header, each 40 bytes long.
    size_t at = pe + 24 + opt;
    for (auto& s : sections) {
      uint32_t chars = 0x40000040;
      memcpy(&b[at + 16], &s.second, 4);  // SizeOfRawData
      memcpy(&b[at + 20], &s.first, 4);   // PointerToRawData
      memcpy(&b[at + 36], &chars, 4);
      at += 40;
    }
  }
  return b;
}

TEST(SfxHeader, PayloadOffsetBehindTheLastSection) {
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    size_t length;
    uint32_t offset;
  } cases[] = {
      {"three sections", Image({{0x400, 0x1000}, {0x1400, 0x200}, {0x1600, 0x600}}), 1024, 0x1C00},
      {"one section", Image({{0x400, 0x800}}), 1024, 0xC00},
      {"no sections", Image({}), 1024, 0},
      {"fewer than 512 bytes", Image({{0x400, 0x800}}), 511, 0},
      {"PE header too near the end", Image({{0x400, 0x800}}, 1024 - 328), 1024, 0},
      {"PE at offset 0", Image({{0x400, 0x800}}, 0), 1024, 0},
  };
  // Only length bytes are given, yet offsets past them are returned, so section sizes are not
  // checked against the buffer.
  for (Case& c : cases) EXPECT_EQ(FindPayloadOffset(c.image.data(), c.length), c.offset) << c.what;
  std::vector<uint8_t> notMz = Image({{0x400, 0x800}});
  notMz[0] = 'X';
  EXPECT_EQ(FindPayloadOffset(notMz.data(), notMz.size()), 0u);
  std::vector<uint8_t> notPe = Image({{0x400, 0x800}});
  // With the default pe of 0x80, byte 0x81 is the E of the PE signature.
  notPe[0x81] = 'X';
  EXPECT_EQ(FindPayloadOffset(notPe.data(), notPe.size()), 0u);
}

TEST(SfxHeader, Switches) {
  struct Case {
    const wchar_t* line;
    const wchar_t* command;
    int deleteAfter, skip, openFolder, overwrite;
    const wchar_t* archive;
    const wchar_t* destination;
  } cases[] = {
      {L"/E:\"my setup.exe\" /H", L"my setup.exe", 0, 1, 1, 0, L"", L""},
      {L"/D", L"", 0, 0, 1, 0, L"", L""},
      {L"/e:setup.exe /d /n /o", L"setup.exe", 1, 0, 0, 1, L"", L""},
      {L"/E /H pack.zip", L"", 0, 1, 1, 0, L"pack.zip", L""},
      {L"pack.zip  ", L"", 0, 0, 1, 0, L"pack.zip", L""},
      {L"/X pack.zip", L"", 0, 0, 1, 0, L"/X pack.zip", L""},
      {L"/H /E:run.exe C:\\a b\\p.zip ", L"run.exe", 0, 1, 1, 0, L"C:\\a b\\p.zip", L""},
      {L"C:\\p.zip /H", L"", 0, 1, 1, 0, L"C:\\p.zip", L""},
      {L"/H \"C:\\a b\\p.zip\" \"D:\\out\"", L"", 0, 1, 1, 0, L"C:\\a b\\p.zip", L"D:\\out"},
      {L"\"C:\\p.zip\"\"D:\\out\"", L"", 0, 0, 1, 0, L"C:\\p.zip", L""},
      {L"\"C:\\open.zip", L"", 0, 0, 1, 0, L"C:\\open.zip", L""},
      {L"/E:\"never closed /H", L"never closed /H", 0, 0, 1, 0, L"", L""},
      {L"/E: /H", L"", 0, 1, 1, 0, L"", L""},
      {L"p.zip /", L"", 0, 0, 1, 0, L"p.zip /", L""},
  };
  // Taken together, the cases show these rules. An unknown switch such as /X makes the whole rest
  // of the line the archive. A lone slash is no switch. An unquoted archive keeps its inner spaces
  // but loses trailing ones. A destination is taken only after a quoted archive and a space.
  for (const Case& c : cases) {
    SfxPayloadHeader s;
    ClearSfxSettings(&s);
    wchar_t archive[MAX_PATH], dest[MAX_PATH];
    ASSERT_EQ(ScanSfxCommandLine(c.line, &s, archive, MAX_PATH, dest, MAX_PATH), 1) << Narrow(c.line);
    EXPECT_STREQ(s.Command, c.command) << Narrow(c.line);
    EXPECT_EQ(s.DeleteAfterRun, c.deleteAfter) << Narrow(c.line);
    EXPECT_EQ(s.SkipConfirmation, c.skip) << Narrow(c.line);
    EXPECT_EQ(s.OpenFolderAfterwards, c.openFolder) << Narrow(c.line);
    EXPECT_EQ(s.OverwriteWithoutAsking, c.overwrite) << Narrow(c.line);
    EXPECT_STREQ(archive, c.archive) << Narrow(c.line);
    EXPECT_STREQ(dest, c.destination) << Narrow(c.line);
  }
}

TEST(SfxHeader, OverlongLinesAndCommandsAreRefused) {
  SfxPayloadHeader s;
  ClearSfxSettings(&s);
  wchar_t archive[MAX_PATH], dest[MAX_PATH];
  // A line exactly kSfxCommandLineUnits long, or a command exactly kSfxCommandUnits long, leaves
  // no room for a terminator and is refused.
  std::wstring longLine(kSfxCommandLineUnits, L'a');
  EXPECT_EQ(ScanSfxCommandLine(longLine.c_str(), &s, archive, MAX_PATH, dest, MAX_PATH), 0);
  std::wstring longCommand = L"/E:" + std::wstring(kSfxCommandUnits, L'c');
  EXPECT_EQ(ScanSfxCommandLine(longCommand.c_str(), &s, archive, MAX_PATH, dest, MAX_PATH), 0);
}

int FakeFolder(const wchar_t* name, wchar_t* out) {
  // Names are compared case-sensitively, so %Temp% finds nothing and expands to an empty string,
  // as the table's "\x" cases show.
  const wchar_t* v = !wcscmp(name, L"temp")      ? L"C:\\Temp\\"
                     : !wcscmp(name, L"WinDir")  ? L"C:\\windows"
                     : !wcscmp(name, L"Desktop") ? L"C:\\users\\me\\Desktop"
                                                 : nullptr;
  if (!v) return 0;
  wcscpy(out, v);
  return 1;
}

TEST(SfxHeader, DestinationTemplates) {
  SfxFolderLookup saved = g_SfxFolders;
  g_SfxFolders.Value = FakeFolder;
  struct Case {
    const wchar_t* templ;
    const wchar_t* command;
    int deleteAfter;
    const wchar_t* expected;
    bool temporary;
  } cases[] = {
      {L"%temp%", L"setup.exe", 1, L"C:\\Temp\\~mobral64W.exe", true},
      {L"%temp%", L"", 1, L"C:\\Temp", false},
      {L"%temp%", L"setup.exe", 0, L"C:\\Temp", false},
      {L"%temp%\\Vantrel", L"setup.exe", 1, L"C:\\Temp\\Vantrel", false},
      {L"%WinDir%\\x", L"", 0, L"C:\\windows\\x", false},
      {L"%Desktop%", L"", 0, L"C:\\users\\me\\Desktop", false},
      {L"%Temp%\\x", L"", 0, L"\\x", false},
      {L"%Nowhere%\\x", L"", 0, L"\\x", false},
      {L"D:\\fixed", L"", 0, L"D:\\fixed", false},
      {L"%half", L"", 0, L"%half", false},
      {L"", L"", 0, L"untouched", false},
  };
  for (const Case& c : cases) {
    SfxPayloadHeader h;
    memset(&h, 0, sizeof h);
    wcscpy(h.Destination, c.templ);
    wcscpy(h.Command, c.command);
    h.DeleteAfterRun = c.deleteAfter;
    wchar_t dest[kSfxDestinationUnits] = L"untouched";
    // Only a bare %temp% with a command and DeleteAfterRun gives a temporary folder, named "~"
    // plus the program's file name; an empty template leaves dest as it was.
    EXPECT_EQ(ExpandFolderTemplate(dest, h, L"Z:\\dist\\mobral64W.exe"), c.temporary) << Narrow(c.templ);
    EXPECT_STREQ(dest, c.expected) << Narrow(c.templ);
  }
  g_SfxFolders = saved;
}

TEST(SfxHeader, EntryNamesStayBelowTheDestination) {
  struct Case {
    const wchar_t* name;
    const wchar_t* clean;  // nullptr: refused
  } cases[] = {
      {L"a/b/c.txt", L"a\\b\\c.txt"},
      {L"\\\\server\\share\\f.txt", L"server\\share\\f.txt"},
      {L"../../evil.txt", L"evil.txt"},
      {L"a/../../b.txt", L"a\\b.txt"},
      {L"./x/./y", L"x\\y"},
      {L"con", L"_on"},
      {L"con.txt", L"_on.txt"},
      {L"sub/COM1.log", L"sub\\_OM1.log"},
      {L"lpt9", L"_pt9"},
      {L"nul .txt", L"_ul .txt"},
      {L"console.txt", L"console.txt"},
      {L"COM10", L"COM10"},
      {L"com\u00B9.txt", L"_om\u00B9.txt"},
      {L"COM\u00B2", L"_OM\u00B2"},
      {L"sub/lpt\u00B3.log", L"sub\\_pt\u00B3.log"},
      {L"COM\u00B4", L"COM\u00B4"},
      {L"CONIN$", L"_ONIN$"},
      {L"conout$.txt", L"_onout$.txt"},
      {L"CONIN$x", L"CONIN$x"},
      {L"CONOUT", L"CONOUT"},
      {L"name. . ", L"name"},
      {L"dir. /file.txt", L"dir\\file.txt"},
      {L"  lead/  inner", L"lead\\inner"},
      {L"a<b>c:d|e?f*g\"h", L"a_b_c_d_e_f_g_h"},
      {L"line\nfeed\r", L"line_feed_"},
      {L"join\u2060er", L"join_er"},
      {L"right\u202Eleft", L"right\u202Eleft"},
      {L"folder/", L"folder\\"},
      {L"..", nullptr},
      {L"./ / .", nullptr},
      {L"", nullptr},
  };
  // The cases show these rules. Slashes become backslashes, and leading separators and "." or ".."
  // parts are dropped. Device names, including those ending in superscript 1 to 3, get their first
  // character replaced with '_'. Trailing dots and spaces go from each part, and disallowed
  // characters become '_'. A name with no part left is refused.
  for (const Case& c : cases) {
    wchar_t name[600];
    wcscpy(name, c.name);
    int ok = SanitiseEntryName(name, 600);
    EXPECT_EQ(ok, c.clean ? 1 : 0) << Narrow(c.name);
    if (c.clean && ok) {
      EXPECT_STREQ(name, c.clean) << Narrow(c.name);
    }
  }
  // A 520-character name is refused even though the 600-unit buffer holds it.
  std::wstring tooLong(520, L'a');
  wchar_t name[600];
  wcscpy(name, tooLong.c_str());
  EXPECT_EQ(SanitiseEntryName(name, 600), 0);
}

TEST(SfxHeader, ResolvedPathsOutsideTheFolderAreRefused) {
  struct Case {
    const wchar_t* relative;
    int below;
  } cases[] = {
      {L"a\\b.txt", 1}, {L"..\\b.txt", 0}, {L"a\\..\\..\\b.txt", 0}, {L"", 0},
      {L"a\\..\\b.txt", 1}, {L"..\\dest2\\b.txt", 0},
  };
  // "..\dest2\b.txt" shares the prefix "C:\dest" yet is refused, so a matching prefix alone is not
  // enough; an empty path is refused too.
  for (const Case& c : cases)
    EXPECT_EQ(IsBelowFolder(L"C:\\dest\\", c.relative), c.below) << Narrow(c.relative);
}

}  // namespace

namespace {

// The built program is stripped: its payload goes right behind its image.
TEST(SfxHeader, BuiltProgramsPayloadOffsetIsItsSize) {
  std::string image = ReadFileBytes(std::wstring(VN_BUILD_DIR) + L"\\" + VN_PACKAGE_PROGRAM);
  ASSERT_GT(image.size(), 4096u);
  // An offset equal to the file's size means nothing follows the last section's raw data.
  EXPECT_EQ(FindPayloadOffset((const uint8_t*)image.data(), image.size()), image.size());
}

// The 32-bit program cannot run here; its image is read as data. make test
// builds both architectures before it runs the suites.
TEST(SfxHeader, Built32BitProgramsPayloadOffsetIsItsSize) {
  std::wstring path = std::wstring(VN_BUILD_DIR) + L"\\..\\x86\\mobralW.exe";
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no 32-bit build beside this one";
  std::string image = ReadFileBytes(path);
  ASSERT_GT(image.size(), 4096u);
  EXPECT_EQ(image.compare(0, 2, "MZ"), 0);
  // Offset 60 holds the PE header's position; the machine field sits 4 bytes into that header,
  // behind the signature.
  uint32_t pe = *(const uint32_t*)(image.data() + 60);
  ASSERT_LT(pe + 6u, image.size());
  EXPECT_EQ(*(const uint16_t*)(image.data() + pe + 4), 0x014C);  // i386
  EXPECT_EQ(FindPayloadOffset((const uint8_t*)image.data(), image.size()), image.size());
}

}  // namespace
