#include "store/sectionscan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "state.h"
#include "store/ini.h"
#include "store/items.h"
#include "store/lists.h"

namespace {

std::wstring Take(wchar_t* s, bool heap) {
  if (!s) return L"<null>";
  std::wstring out = s;
  if (heap) HeapFree(GetProcessHeap(), 0, s);
  return out;
}

// The character-by-character answer the fast scan must give.
const wchar_t* SlowStop(const wchar_t* p, bool lineStops, bool equals) {
  while (*p && *p != L'[' && !(lineStops && (*p == L'\r' || *p == L'\n')) && !(equals && *p == L'=')) p++;
  return p;
}

TEST(NextStop, AgreesWithACharacterScanAtEveryPlaceAndAlignment) {
  // Each stop character alone in a run of plain text, at every distance from
  // every alignment of the start: the vector masks must neither miss it nor
  // stop early on the characters before the start.
  const wchar_t stops[] = {L'[', L'\r', L'\n', L'=', L'\0'};
  std::vector<wchar_t> buf(128 + 16);
  for (wchar_t stop : stops) {
    for (int start = 0; start < 8; start++) {
      for (int at = 0; at < 40; at++) {
        std::fill(buf.begin(), buf.end(), L'a');
        // Stops before the start must be skipped.
        for (int k = 0; k < start; k++) buf[k] = k % 2 ? L'[' : L'\n';
        buf[start + at] = stop;
        buf[start + 60] = 0;
        const wchar_t* p = buf.data() + start;
        for (int mode = 0; mode < 4; mode++) {
          bool lines = mode & 1, eq = (mode & 2) != 0;
          EXPECT_EQ(SlowStop(p, lines, eq), NextStop(p, lines, eq))
              << "stop " << int(stop) << " start " << start << " at " << at << " mode " << mode;
        }
      }
    }
  }
}

// Sections the positional readers answer; the keyed lookups must agree.
struct ScanCase {
  const wchar_t* Text;
  std::vector<const wchar_t*> Keys;
};

TEST(SectionKeys, AnswersAsThePositionalReadersDo) {
  const ScanCase cases[] = {
      {L"\r\nName=Editor\r\nFile=C:\\a[\\b\\c.exe\r\nTip=\r\nFlag=0000001f\r\n[Next]\r\nName=Other\r\n",
       {L"Name", L"File", L"Tip", L"Flag", L"Missing", L"Nam", L"Names"}},
      // A value ends at an unescaped "[" (a header inside the line).
      {L"\r\nA=one[two]\r\nB=2\r\n", {L"A", L"B"}},
      // Lines without "=", blank lines, LF only, a key that prefixes another.
      {L"\nnoise\n\nIcon=x\nIconIndex=-12\nIconIndex2=7\n", {L"Icon", L"IconIndex", L"IconIndex2", L"noise"}},
      // A repeated key: the first lookup after a scan takes its first line.
      {L"\r\nK=first\r\nK=second\r\n", {L"K"}},
      // No line end at the end of the text; an escape at the very end.
      {L"\r\nLast=ends here[\\", {L"Last"}},
      {L"\r\nV=  42\r\nH=0x1F\r\nBig=99999999999\r\nNeg=-2147483649\r\n", {L"V", L"H", L"Big", L"Neg"}},
      {L"", {L"Any"}},
      // Escapes in the key, in the value or in both; "=" inside a value.
      {L"\r\nk[\\ey=plain\r\nj[\\ey=v[\\al\r\nq=a[\\b=c[\\d\r\n",
       {L"k[\\ey", L"j[\\ey", L"q", L"k"}},
      // Keys alike in length and in their first and last characters: only
      // the asked one answers, present or absent.
      {L"\r\nAbc=1\r\nAxc=2\r\nAc=3\r\n", {L"Axc", L"Abc", L"Azc", L"Ac", L"Abcc"}},
  };
  for (const ScanCase& c : cases) {
    SectionKeys keys;
    for (const wchar_t* key : c.Keys) {
      for (int allowEmpty = 0; allowEmpty < 2; allowEmpty++) {
        keys.Scan(c.Text);
        EXPECT_EQ(Take(ReadIniString(c.Text, key, -1, allowEmpty), true),
                  Take(keys.Text(key, -1, allowEmpty, 0), true))
            << "key " << key << " in " << c.Text;
      }
      for (int mode : {INI_DEC, INI_HEX}) {
        UINT want = 0xAAAA, got = 0xAAAA;
        int wantOk = ReadIniInt(c.Text, key, &want, mode);
        keys.Scan(c.Text);
        EXPECT_EQ(wantOk, keys.Read(&got, mode, key)) << key;
        EXPECT_EQ(want, got) << key << " in " << c.Text;
      }
    }
  }
}

// Keys of every length, their lines ending at every distance from the end
// of a page that is followed by one no one may read: each key is found with
// its value, and the scan never reads past the text.
TEST(SectionKeys, KeysOfEveryLengthUpToTheEndOfAPage) {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  const size_t page = si.dwPageSize;
  char* mem = static_cast<char*>(VirtualAlloc(nullptr, page * 2, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(nullptr, mem);
  DWORD was;
  ASSERT_TRUE(VirtualProtect(mem + page, page, PAGE_NOACCESS, &was));
  wchar_t* pageEnd = reinterpret_cast<wchar_t*>(mem + page);
  for (int keyLen = 1; keyLen <= 24; keyLen++) {
    std::wstring key(keyLen, L'k');
    key.back() = L'z';
    // A line without "=" in reach, then the key, then one more.
    std::wstring text = L"\r\nnoequalsign\r\nlong" + std::wstring(30, L'-') + L"\r\n" + key + L"=v" +
                        std::to_wstring(keyLen) + L"\r\nZ=1";
    for (int gap = 0; gap < 40; gap++) {
      SCOPED_TRACE(testing::Message() << "key length " << keyLen << ", " << gap << " characters before the end");
      wchar_t* at = pageEnd - gap - 1 - text.size();
      std::copy(text.begin(), text.end(), at);
      at[text.size()] = 0;
      std::fill(at + text.size() + 1, pageEnd, L'=');  // what lies after the text must not count
      SectionKeys keys;
      keys.Scan(at);
      EXPECT_EQ(L"v" + std::to_wstring(keyLen), Take(keys.Text(key.c_str(), -1, 0, 0), true));
      EXPECT_EQ(1, keys.Dec(L"Z"));
      EXPECT_EQ(L"<null>", Take(keys.Text(L"noequalsign", -1, 1, 0), true));
      // Keys that differ in their last character or are one longer are others.
      std::wstring other = key.substr(0, keyLen - 1) + L"y", longer = key + L"z";
      EXPECT_EQ(L"<null>", Take(keys.Text(other.c_str(), -1, 1, 0), true));
      EXPECT_EQ(L"<null>", Take(keys.Text(longer.c_str(), -1, 1, 0), true));
    }
  }
  VirtualFree(mem, 0, MEM_RELEASE);
}

// Many sections of keys that are alike (prefixes of one another, the same
// length and ends, escapes), each asked in a shuffled order with keys it
// lacks in between, all from one scan: every answer as the positional
// readers give it. (Keys are unique in a section, as our writer leaves them.)
TEST(SectionKeys, ShuffledLookupsAgreeWithThePositionalReaders) {
  const wchar_t* const names[] = {L"A",    L"B",         L"AB",   L"BA",  L"Ab",     L"Icon",
                                  L"IconIndex", L"k[\\ey", L"Name", L"Nam", L"Names", L"Nxme"};
  const wchar_t* const values[] = {L"", L"1", L"x=y", L"a[\\b", L"-5", L"  7", L"0x1F"};
  std::mt19937 rng(20261213);
  for (int round = 0; round < 300; round++) {
    std::vector<int> order(std::size(names));
    for (size_t i = 0; i < order.size(); i++) order[i] = static_cast<int>(i);
    std::shuffle(order.begin(), order.end(), rng);
    std::wstring text = L"\r\n";
    size_t present = rng() % (order.size() + 1);
    for (size_t i = 0; i < present; i++) {
      if (rng() % 5 == 0) text += L"noise\r\n";
      text += names[order[i]];
      text += L"=";
      text += values[rng() % std::size(values)];
      text += rng() % 2 ? L"\r\n" : L"\n";
    }
    text += L"[Next]\r\nA=other\r\n";
    SectionKeys keys;
    keys.Scan(text.c_str());
    std::shuffle(order.begin(), order.end(), rng);
    for (int k : order) {
      const wchar_t* key = names[k];
      if (rng() % 2) {
        EXPECT_EQ(Take(ReadIniString(text.c_str(), key, -1, 1), true), Take(keys.Text(key, -1, 1, 0), true))
            << "key " << key << " in " << text.c_str();
      } else {
        UINT want = 0xAAAA, got = 0xAAAA;
        EXPECT_EQ(ReadIniInt(text.c_str(), key, &want, INI_HEX), keys.Read(&got, INI_HEX, key)) << key;
        EXPECT_EQ(want, got) << "key " << key << " in " << text.c_str();
      }
    }
  }
}

TEST(SectionKeys, NumberedKeysTextCutsAndPairs) {
  const wchar_t* text =
      L"\r\nChain000=00010002\r\nChain007Delay=250\r\nChain1234=5\r\nPluginStr02=two\r\n"
      L"Pos=3,4\r\nPosLong=                                                                     8,9\r\n"
      L"Long=abcdefghij\r\nPos1=5\r\n";
  SectionKeys keys;
  keys.Scan(text);
  EXPECT_EQ(0x10002u, keys.Hex(L"Chain%03u", 0));
  EXPECT_EQ(250, keys.Dec(L"Chain%03uDelay", 7));
  EXPECT_EQ(5, keys.Dec(L"Chain%03u", 1234));  // wider than the pattern
  EXPECT_EQ(L"two", Take(keys.Text(L"PluginStr%02u", 2, 0, 0), true));
  EXPECT_EQ(L"<null>", Take(keys.Text(L"PluginStr%02u", 1, 0, 0), true));
  EXPECT_EQ(L"abcd", Take(keys.Text(L"Long", -1, 0, 4), true));
  int a = -1, b = -1;
  EXPECT_TRUE(keys.Pair(L"Pos", &a, &b));
  EXPECT_EQ(3, a);
  EXPECT_EQ(4, b);
  // Longer than the pair's own buffer: still read whole.
  EXPECT_TRUE(keys.Pair(L"PosLong", &a, &b));
  EXPECT_EQ(8, a);
  EXPECT_EQ(9, b);
  // One number stores one; an absent key stores none.
  a = b = -1;
  EXPECT_TRUE(keys.Pair(L"Pos1", &a, &b));
  EXPECT_EQ(5, a);
  EXPECT_EQ(-1, b);
  EXPECT_FALSE(keys.Pair(L"Nowhere", &a, &b));
  EXPECT_EQ(5, a);
}

TEST(TextBlock, TextsLiveInTheStoresBlockUntilTheStoreIsCleared) {
  ClearItemStore();
  ItemStore& st = g_App.Store;
  const wchar_t* text = L"\r\nA=first\r\nB=second\r\nC=a text longer than the block holds\r\n";
  SectionKeys keys;
  keys.Scan(text);
  // The block is reserved in whole steps: filled below until a text no
  // longer fits.
  keys.UseTextBlock(&st.Texts, 16);
  wchar_t* a = keys.Text(L"A", -1, 0, 0);
  wchar_t* b = keys.Text(L"B", -1, 0, 0);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(InTextBlock(&st.Texts, a));
  EXPECT_TRUE(InTextBlock(&st.Texts, b));
  // Freed one by one as any store text is: the block keeps them.
  StoreFree(a);
  EXPECT_STREQ(L"second", b);
  size_t used = st.Texts.Used;
  wchar_t* big = nullptr;
  for (int i = 0; i < 100000 && (!big || InTextBlock(&st.Texts, big)); i++) {
    keys.Scan(text);
    big = keys.Text(L"C", -1, 0, 0);
  }
  ASSERT_NE(nullptr, big);
  EXPECT_FALSE(InTextBlock(&st.Texts, big));  // from the heap once the block is full
  EXPECT_GE(st.Texts.Used, used);
  EXPECT_STREQ(L"a text longer than the block holds", big);
  StoreFree(big);
  ClearItemStore();
  EXPECT_EQ(nullptr, st.Texts.Base);
  EXPECT_FALSE(InTextBlock(&st.Texts, b));
}

// Button records share the block with the texts: each on its own 16-byte
// boundary, zero-filled, never over a text before it, left alone by
// StoreFree, and from the heap (still zeroed) once the block is full.
TEST(TextBlock, RecordsAreAlignedZeroedAndApartFromTexts) {
  ClearItemStore();
  ItemStore& st = g_App.Store;
  const wchar_t* text = L"\r\nA=x\r\nB=odd\r\nC=a longer text of some length\r\n";
  const wchar_t* const keysInTurn[] = {L"A", L"B", L"C"};
  SectionKeys keys;
  keys.Scan(text);
  keys.UseTextBlock(&st.Texts, 16);
  std::vector<std::pair<wchar_t*, std::wstring>> texts;
  std::vector<BYTE*> records;
  BYTE* fromHeap = nullptr;
  for (int i = 0; i < 200000 && !fromHeap; i++) {
    wchar_t* t = keys.Text(keysInTurn[i % 3], -1, 0, 0);
    ASSERT_NE(nullptr, t);
    if (InTextBlock(&st.Texts, t))
      texts.emplace_back(t, t);
    else
      StoreFree(t);
    const size_t size = 40 + (i % 5) * 24;
    BYTE* r = static_cast<BYTE*>(keys.Record(size));
    ASSERT_NE(nullptr, r);
    for (size_t k = 0; k < size; k++) ASSERT_EQ(0, r[k]) << i << " " << k;
    if (!InTextBlock(&st.Texts, r)) {
      fromHeap = r;
      break;
    }
    ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(r) % 16) << i;
    if (!texts.empty() && texts.back().first == t) {
      ASSERT_GE(r, reinterpret_cast<BYTE*>(t + wcslen(t) + 1)) << i;
    }
    // Written over as a button is, and freed as a removed one is.
    memset(r, 0xA5, size);
    StoreFree(r);
    records.push_back(r);
  }
  ASSERT_NE(nullptr, fromHeap);
  ASSERT_GT(records.size(), 100u);
  EXPECT_EQ(0xA5, records.back()[0]);  // still the block's
  for (const auto& t : texts) ASSERT_EQ(t.second, t.first);
  StoreFree(fromHeap);
  ClearItemStore();
  EXPECT_FALSE(InTextBlock(&st.Texts, records[0]));
}

}  // namespace
