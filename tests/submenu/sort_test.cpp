// The whole-array sort of folder-menu entries, which must give the order of
// inserting the entries one by one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "submenu/options.h"
#include "submenu/sort.h"

namespace {

struct Entry {
  const wchar_t* Name;
  const wchar_t* Ext;
  ULONGLONG Size;
  DWORD Time;
  int Folder;
};

struct Items {
  std::vector<SmItem> Store;
  std::vector<SmItem*> Ptrs;
  explicit Items(const std::vector<Entry>& entries) {
    Store.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      SmItem& it = Store[i];
      it = SmItem{};
      it.Name = const_cast<wchar_t*>(entries[i].Name);
      it.Extension = const_cast<wchar_t*>(entries[i].Ext);
      it.Size = entries[i].Size;
      it.WriteTime.dwLowDateTime = entries[i].Time;
      it.Attributes = SMA_DATA_READ | (entries[i].Folder ? SFGAO_FOLDER : 0);
      it.Sequence = (int)i;
    }
    for (SmItem& it : Store) Ptrs.push_back(&it);
  }
};

// The rule of one insertion, as a folder menu's entries are placed: the new
// entry is compared with each placed one by the key of the bits (a folder's
// size and extension go by its name): <0 it sorts first.
int CompareNames(const wchar_t* a, const wchar_t* b) { return lstrcmpiW(a ? a : L"", b ? b : L""); }

int CompareEntries(const SmItem* a, const SmItem* b, UINT bits, int computer) {
  if (IsFolderItem(a) && (bits & (SMO_BY_SIZE | SMO_BY_EXT))) bits = (bits & ~SMO_KEY_MASK) | SMO_BY_NAME;
  if (bits & SMO_BY_SIZE) return a->Size > b->Size ? 1 : -1;
  if (bits & SMO_BY_EXT) return CompareNames(a->Extension, b->Extension);
  if (bits & SMO_BY_WRITE) return CompareFileTime(&a->WriteTime, &b->WriteTime);
  if (bits & SMO_BY_CREATION) return CompareFileTime(&a->CreationTime, &b->CreationTime);
  if (bits & SMO_BY_ACCESS) return CompareFileTime(&a->AccessTime, &b->AccessTime);
  if (computer) {
    wchar_t x = DriveLetterOf(a->Name), y = DriveLetterOf(b->Name);
    if (x && y) return x < y ? -1 : 1;
    if (x) return -1;
    if (y) return 1;
    return 0;
  }
  return CompareNames(a->Name, b->Name);
}

// Where the new entry goes among n placed ones, the first `folders` of them
// folders (unless mixed); entries whose data are needed and missing go last.
int InsertIndex(SmItem* const* items, int n, int folders, const SmItem* added, UINT bits, int computer) {
  if (!(bits & SMO_SORT_MASK) || ((bits & SMO_KEY_MASK) && !(added->Attributes & SMA_DATA_READ))) return n;
  int lo = 0, hi = n;
  if (!(bits & SMO_MIXED)) {
    if (IsFolderItem(added)) hi = folders;
    else lo = folders;
  }
  for (int i = lo; i < hi; ++i) {
    int r = CompareEntries(added, items[i], bits, computer);
    if ((bits & SMO_REVERSE) ? r > 0 : r < 0) return i;
  }
  return hi;
}

// The order of inserting one by one.
std::vector<std::wstring> Inserted(Items& items, UINT bits, int computer) {
  std::vector<SmItem*> out;
  int folders = 0;
  for (SmItem* it : items.Ptrs) {
    int at = InsertIndex(out.data(), (int)out.size(), folders, it, bits, computer);
    out.insert(out.begin() + at, it);
    if (IsFolderItem(it)) ++folders;
  }
  std::vector<std::wstring> names;
  for (SmItem* it : out) names.push_back(it->Name);
  return names;
}

std::vector<std::wstring> Sorted(Items& items, UINT bits, int computer) {
  std::vector<SmItem*> v = items.Ptrs;
  SortSmItems(v.data(), (int)v.size(), bits, computer);
  std::vector<std::wstring> names;
  for (SmItem* it : v) names.push_back(it->Name);
  return names;
}

const std::vector<Entry> kFolder = {
    {L"b.txt", L"txt", 30, 5, 0}, {L"Sub", nullptr, 0, 9, 1},    {L"a.doc", L"doc", 10, 7, 0},
    {L"c.txt", L"txt", 10, 1, 0}, {L"apps", nullptr, 0, 2, 1},   {L"B.bmp", L"bmp", 20, 3, 0},
};

TEST(SubMenuSort, OrdersByEachKey) {
  using V = std::vector<std::wstring>;
  const struct {
    UINT Bits;
    V Want;
  } cases[] = {
      {0, {L"b.txt", L"Sub", L"a.doc", L"c.txt", L"apps", L"B.bmp"}},  // enumeration order
      {SMO_BY_NAME, {L"apps", L"Sub", L"a.doc", L"B.bmp", L"b.txt", L"c.txt"}},
      {SMO_BY_NAME | SMO_REVERSE, {L"Sub", L"apps", L"c.txt", L"b.txt", L"B.bmp", L"a.doc"}},
      {SMO_BY_NAME | SMO_MIXED, {L"a.doc", L"apps", L"B.bmp", L"b.txt", L"c.txt", L"Sub"}},
      // Folders by name; equal sizes: the later entry first.
      {SMO_BY_SIZE, {L"apps", L"Sub", L"c.txt", L"a.doc", L"B.bmp", L"b.txt"}},
      {SMO_BY_SIZE | SMO_REVERSE, {L"Sub", L"apps", L"b.txt", L"B.bmp", L"a.doc", L"c.txt"}},
      {SMO_BY_EXT, {L"apps", L"Sub", L"B.bmp", L"a.doc", L"b.txt", L"c.txt"}},
      {SMO_BY_WRITE, {L"apps", L"Sub", L"c.txt", L"B.bmp", L"b.txt", L"a.doc"}},
      // Folders mixed in go by name among files compared by size or
      // extension: no total order, only the walk of each insertion.
      {SMO_BY_SIZE | SMO_MIXED, {L"apps", L"c.txt", L"a.doc", L"B.bmp", L"b.txt", L"Sub"}},
      {SMO_BY_EXT | SMO_MIXED, {L"B.bmp", L"a.doc", L"apps", L"b.txt", L"Sub", L"c.txt"}},
  };
  for (const auto& c : cases) {
    Items items(kFolder);
    EXPECT_EQ(c.Want, Inserted(items, c.Bits, 0)) << std::hex << c.Bits;
    EXPECT_EQ(c.Want, Sorted(items, c.Bits, 0)) << std::hex << c.Bits;
  }
}

TEST(SubMenuSort, ComputerFolderByDriveLetter) {
  const std::vector<Entry> drives = {
      {L"Network", nullptr, 0, 0, 1},         {L"Data (D:)", nullptr, 0, 0, 1}, {L"System (C:)", nullptr, 0, 0, 1},
      {L"Control Panel", nullptr, 0, 0, 1},   {L"Backup (D:)", nullptr, 0, 0, 1},
  };
  Items items(drives);
  using V = std::vector<std::wstring>;
  V up = {L"System (C:)", L"Data (D:)", L"Backup (D:)", L"Network", L"Control Panel"};
  EXPECT_EQ(up, Inserted(items, SMO_BY_NAME, 1));
  EXPECT_EQ(up, Sorted(items, SMO_BY_NAME, 1));
  V down = {L"Network", L"Control Panel", L"Backup (D:)", L"Data (D:)", L"System (C:)"};
  EXPECT_EQ(down, Inserted(items, SMO_BY_NAME | SMO_REVERSE, 1));
  EXPECT_EQ(down, Sorted(items, SMO_BY_NAME | SMO_REVERSE, 1));
  EXPECT_EQ(L'C', DriveLetterOf(L"System (C:)"));
  EXPECT_EQ(0, DriveLetterOf(L":)"));
  EXPECT_EQ(0, DriveLetterOf(nullptr));
}

TEST(SubMenuSort, EntryWithoutFileDataGoesLast) {
  Items items({{L"b", L"", 5, 0, 0}, {L"a", L"", 1, 0, 0}, {L"c", L"", 3, 0, 0}});
  items.Store[0].Attributes &= ~SMA_DATA_READ;
  items.Store[0].Size = ~0ULL;  // as left by a failed read
  using V = std::vector<std::wstring>;
  EXPECT_EQ((V{L"a", L"c", L"b"}), Inserted(items, SMO_BY_SIZE, 0));
  EXPECT_EQ((V{L"a", L"c", L"b"}), Sorted(items, SMO_BY_SIZE, 0));
}

// Many names with duplicates, folders among them, some entries whose file
// data could not be read, drives in the Computer folder: the whole-array
// sort and one-by-one insertion agree for every key and direction, with
// folders first or mixed in.
TEST(SubMenuSort, BigSortMatchesInsertion) {
  std::mt19937 rng(7);
  std::vector<std::wstring> names, exts;
  for (int i = 0; i < 700; ++i) {
    int drive = rng() % 4 == 0;
    names.push_back(drive ? L"Disk (" + std::wstring(1, (wchar_t)(L'C' + rng() % 6)) + L":)"
                          : L"n" + std::to_wstring(rng() % 200));
    exts.push_back(rng() % 7 == 0 ? L"" : L"x" + std::to_wstring(rng() % 5));
  }
  std::vector<Entry> entries;
  for (size_t i = 0; i < names.size(); ++i)
    entries.push_back({names[i].c_str(), exts[i].c_str(), rng() % 50, (DWORD)(rng() % 30), (int)(rng() % 5 == 0)});
  // And the same entries all files, which a sort by another key than the
  // name orders without their names.
  std::vector<Entry> files = entries;
  for (Entry& f : files) f.Folder = 0;
  const UINT keys[] = {SMO_BY_NAME, SMO_BY_SIZE, SMO_BY_WRITE, SMO_BY_CREATION, SMO_BY_EXT};
  for (const std::vector<Entry>* list : {&entries, &files})
  for (int computer = 0; computer < 2; ++computer)
    for (UINT key : keys)
      for (UINT extra : {0u, (UINT)SMO_REVERSE, (UINT)SMO_MIXED, (UINT)(SMO_REVERSE | SMO_MIXED)}) {
        Items items(*list);
        for (size_t i = 0; i < items.Store.size(); ++i) {
          SmItem& it = items.Store[i];
          it.CreationTime.dwHighDateTime = (DWORD)(i % 3);
          if (i % 37 == 5) {  // its data could not be read
            it.Attributes &= ~SMA_DATA_READ;
            it.Size = ~0ULL;
          }
        }
        EXPECT_EQ(Inserted(items, key | extra, computer), Sorted(items, key | extra, computer))
            << std::hex << (key | extra) << " computer " << computer;
      }
}

// Equal sizes over many blocks of the sort: reversed they keep the
// enumeration order, ascending each later entry goes first.
TEST(SubMenuSort, BigFolderOfEqualKeys) {
  std::vector<std::wstring> names;
  for (int i = 0; i < 20000; ++i) names.push_back(L"f" + std::to_wstring(i));
  std::vector<Entry> entries;
  for (auto& n : names) entries.push_back({n.c_str(), L"dat", 0, 0, 0});
  Items items(entries);
  std::vector<std::wstring> sorted = Sorted(items, SMO_BY_SIZE | SMO_REVERSE, 0);
  // Equal sizes reversed keep the enumeration order.
  ASSERT_EQ(names.size(), sorted.size());
  EXPECT_EQ(names, sorted);
  sorted = Sorted(items, SMO_BY_SIZE, 0);
  EXPECT_EQ(L"f19999", sorted.front());
  EXPECT_EQ(L"f0", sorted.back());
}

}  // namespace
