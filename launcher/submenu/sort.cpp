#include "submenu/sort.h"

#include <algorithm>
#include <vector>

#include "submenu/options.h"

wchar_t DriveLetterOf(const wchar_t* name) {
  if (!name) return 0;
  const wchar_t* p = wcsstr(name, L":)");
  return p && p > name ? p[-1] : 0;
}

static int CompareNames(const wchar_t* a, const wchar_t* b) { return lstrcmpiW(a ? a : L"", b ? b : L""); }

static UINT KeyBitsFor(const SmItem* added, UINT bits) {
  if (IsFolderItem(added) && (bits & (SMO_BY_SIZE | SMO_BY_EXT)))
    bits = (bits & ~SMO_KEY_MASK & ~SMO_BY_NAME) | SMO_BY_NAME;
  return bits;
}

static int NeedsData(const SmItem* it, UINT bits) {
  return (bits & SMO_KEY_MASK) && !(it->Attributes & SMA_DATA_READ);
}

// --- the whole array -------------------------------------------------------------
//
// Inserting one by one walks the placed entries for the first one the new
// entry stops before. Every comparison reduces to one number of the placed
// entry against a threshold from the new one (names and extensions by their
// rank in lstrcmpiW order), so the walk can skip whole blocks of placed
// entries by their least and greatest numbers. Where the comparison is not
// transitive (folders among files sorted by size or extension) the result
// is still exactly that of inserting one by one, at about n sqrt(n) steps.

namespace {

enum { kNameField = 0, kKeyField = 1 };

struct Entry {
  ULONGLONG Value[2];  // name rank (or drive letter), the key of the sort bits
};

// Where a new entry stops: before the first placed one whose field value
// lies above (or below) the threshold.
struct Probe {
  int Field;
  int Above;
  int Inclusive;
  ULONGLONG T;
  bool Matches(ULONGLONG v) const { return Above ? (Inclusive ? v >= T : v > T) : (Inclusive ? v <= T : v < T); }
};

struct Block {
  std::vector<int> Ids;
  ULONGLONG Min[2], Max[2];
  void Note(const Entry& e) {
    for (int f = 0; f < 2; ++f) {
      if (Ids.size() == 1 || e.Value[f] < Min[f]) Min[f] = e.Value[f];
      if (Ids.size() == 1 || e.Value[f] > Max[f]) Max[f] = e.Value[f];
    }
  }
  void Recompute(const std::vector<Entry>& e) {
    for (int f = 0; f < 2; ++f) Min[f] = ~0ULL, Max[f] = 0;
    for (int id : Ids)
      for (int f = 0; f < 2; ++f) {
        if (e[id].Value[f] < Min[f]) Min[f] = e[id].Value[f];
        if (e[id].Value[f] > Max[f]) Max[f] = e[id].Value[f];
      }
  }
  bool MayMatch(const Probe& p) const { return p.Above ? p.Matches(Max[p.Field]) : p.Matches(Min[p.Field]); }
};

// Ranks of texts in lstrcmpiW order; equal texts share a rank.
std::vector<ULONGLONG> RankTexts(const std::vector<const wchar_t*>& texts) {
  std::vector<int> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return CompareNames(texts[a], texts[b]) < 0; });
  std::vector<ULONGLONG> rank(texts.size());
  ULONGLONG r = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k && CompareNames(texts[order[k - 1]], texts[order[k]]) != 0) ++r;
    rank[order[k]] = r;
  }
  return rank;
}

ULONGLONG FileTimeValue(const FILETIME& t) { return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime; }

const ULONGLONG kNoDrive = 0x10000;  // above every drive letter

}  // namespace

// Where entry i goes among the n entries placed so far (the first `folders`
// of them folders, unless mixed): before the first one it sorts ahead of by
// the key of bits, else at the end of its range; at the very end when its
// data are needed and missing.
static int FindSortedInsertIndex(const std::vector<Block>& blocks, const std::vector<Entry>& e, const SmItem* it,
                                 int i, UINT bits, int computer, int n, int folders) {
  if (NeedsData(it, bits)) return n;
  int reverse = (bits & SMO_REVERSE) != 0;
  UINT own = KeyBitsFor(it, bits) & SMO_KEY_MASK;
  Probe p;
  p.Field = own ? kKeyField : kNameField;
  p.T = e[i].Value[p.Field];
  // Ascending stops before the first greater entry, reversed before the
  // first smaller one; equal sizes go in front of each other, and so do
  // equal drive letters when reversed.
  p.Above = !reverse;
  p.Inclusive = (own & SMO_BY_SIZE) ? !reverse : (!own && computer && reverse && p.T != kNoDrive);
  int lo = 0, hi = n;
  if (!(bits & SMO_MIXED)) {
    if (IsFolderItem(it)) hi = folders;
    else lo = folders;
  }
  int base = 0;
  for (const Block& b : blocks) {
    int size = (int)b.Ids.size();
    if (base >= hi) break;
    if (base + size > lo && b.MayMatch(p)) {
      int from = lo > base ? lo - base : 0, to = hi < base + size ? hi - base : size;
      for (int k = from; k < to; ++k)
        if (p.Matches(e[b.Ids[k]].Value[p.Field])) return base + k;
    }
    base += size;
  }
  return hi;
}

void SortSmItems(SmItem** items, int n, UINT bits, int computer) {
  if (!(bits & SMO_SORT_MASK) || n < 2) return;
  UINT key = bits & SMO_KEY_MASK;
  std::vector<Entry> e(n);
  std::vector<const wchar_t*> texts(n);
  // Names count for a sort by name and for folders sorted by size or
  // extension; ranking them is the costly part of a big sort.
  int byName = !key;
  for (int i = 0; i < n && !byName; ++i) byName = IsFolderItem(items[i]) && (key & (SMO_BY_SIZE | SMO_BY_EXT));
  if (!byName) {
  } else if (!computer) {
    for (int i = 0; i < n; ++i) texts[i] = items[i]->Name;
    std::vector<ULONGLONG> rank = RankTexts(texts);
    for (int i = 0; i < n; ++i) e[i].Value[kNameField] = rank[i];
  } else {
    for (int i = 0; i < n; ++i) {
      wchar_t d = DriveLetterOf(items[i]->Name);
      e[i].Value[kNameField] = d ? d : kNoDrive;
    }
  }
  if (key & SMO_BY_EXT) {
    for (int i = 0; i < n; ++i) texts[i] = items[i]->Extension;
    std::vector<ULONGLONG> rank = RankTexts(texts);
    for (int i = 0; i < n; ++i) e[i].Value[kKeyField] = rank[i];
  } else {
    for (int i = 0; i < n; ++i) {
      const SmItem* it = items[i];
      e[i].Value[kKeyField] = (key & SMO_BY_SIZE)       ? it->Size
                              : (key & SMO_BY_WRITE)    ? FileTimeValue(it->WriteTime)
                              : (key & SMO_BY_CREATION) ? FileTimeValue(it->CreationTime)
                              : (key & SMO_BY_ACCESS)   ? FileTimeValue(it->AccessTime)
                                                        : 0;
    }
  }
  size_t blockSize = 32;
  while (blockSize * blockSize < (size_t)n) blockSize *= 2;
  std::vector<Block> blocks;
  int placed = 0, folders = 0;
  for (int i = 0; i < n; ++i) {
    const SmItem* it = items[i];
    int at = FindSortedInsertIndex(blocks, e, it, i, bits, computer, placed, folders);
    // Into the block holding position at (the last one for the end).
    size_t k = 0;
    int base = 0;
    while (k + 1 < blocks.size() && base + (int)blocks[k].Ids.size() < at) base += (int)blocks[k++].Ids.size();
    if (blocks.empty()) blocks.push_back(Block());
    Block& b = blocks[k];
    b.Ids.insert(b.Ids.begin() + (at - base), i);
    b.Note(e[i]);
    if (b.Ids.size() > 2 * blockSize) {
      Block tail;
      tail.Ids.assign(b.Ids.begin() + blockSize, b.Ids.end());
      b.Ids.resize(blockSize);
      b.Recompute(e);
      tail.Recompute(e);
      blocks.insert(blocks.begin() + k + 1, tail);
    }
    ++placed;
    if (IsFolderItem(it)) ++folders;
  }
  std::vector<SmItem*> out;
  out.reserve(n);
  for (const Block& b : blocks)
    for (int id : b.Ids) out.push_back(items[id]);
  for (int i = 0; i < n; ++i) items[i] = out[i];
}
