// Small archives put together byte by byte, for what no zip tool writes:
// odd names, extra fields of every kind and size, and lying sizes.
#pragma once
#include <stdint.h>
#include <zlib.h>

#include <string>
#include <vector>

struct BuildEntry {
  std::string Name;
  std::string Data;  // stored as it stands
  uint16_t Flags = 0;
  std::string LocalExtra, CentralExtra;
  uint32_t ExternalAttributes = 0x20;
  uint16_t Method = 0;  // the data is written as it stands whatever this says
  // Written instead of the real values when set.
  bool LieSizes = false;
  uint32_t Compressed = 0, Uncompressed = 0;
  uint16_t MadeBy = 20;  // "version made by": the host in the high byte (0 MS-DOS, 3 Unix)
  bool Listed = true;    // false: a local header the central directory does not list
};

// The archive around its entries.
struct ZipLayout {
  std::vector<size_t> LocalOrder;  // entries' local headers in this order (default: as listed)
  std::string Comment;             // the end record's
  bool Zip64 = false;              // Zip64 end record and locator; the end record holds markers
};

inline void Le(std::string* s, uint64_t v, int n) {
  for (int i = 0; i < n; i++) s->push_back((char)(v >> (8 * i)));
}

inline std::string ExtraField(uint16_t id, const std::string& data) {
  std::string s;
  Le(&s, id, 2);
  Le(&s, data.size(), 2);
  return s + data;
}

inline uint32_t Crc(const std::string& s) { return (uint32_t)crc32(0, (const Bytef*)s.data(), (uInt)s.size()); }

inline std::string BuildZip(const std::vector<BuildEntry>& entries, const std::string& front = "",
                            const ZipLayout& layout = ZipLayout()) {
  std::vector<size_t> order = layout.LocalOrder;
  if (order.empty())
    for (size_t i = 0; i < entries.size(); i++) order.push_back(i);
  std::vector<uint32_t> offsets(entries.size());
  std::string body = front, central;
  for (size_t i : order) {
    const BuildEntry& e = entries[i];
    offsets[i] = (uint32_t)(body.size() - front.size());
    uint32_t c = e.LieSizes ? e.Compressed : (uint32_t)e.Data.size();
    uint32_t u = e.LieSizes ? e.Uncompressed : (uint32_t)e.Data.size();
    std::string h;
    Le(&h, 0x04034B50, 4);
    Le(&h, 20, 2);
    Le(&h, e.Flags, 2);
    Le(&h, e.Method, 2);
    Le(&h, 0x6000, 2);  // time
    Le(&h, 0x5821, 2);  // date
    Le(&h, Crc(e.Data), 4);
    Le(&h, c, 4);
    Le(&h, u, 4);
    Le(&h, e.Name.size(), 2);
    Le(&h, e.LocalExtra.size(), 2);
    body += h + e.Name + e.LocalExtra + e.Data;
  }
  size_t listed = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    const BuildEntry& e = entries[i];
    if (!e.Listed) continue;
    listed++;
    uint32_t c = e.LieSizes ? e.Compressed : (uint32_t)e.Data.size();
    uint32_t u = e.LieSizes ? e.Uncompressed : (uint32_t)e.Data.size();
    std::string r;
    Le(&r, 0x02014B50, 4);
    Le(&r, e.MadeBy, 2);
    Le(&r, 20, 2);
    Le(&r, e.Flags, 2);
    Le(&r, e.Method, 2);
    Le(&r, 0x6000, 2);
    Le(&r, 0x5821, 2);
    Le(&r, Crc(e.Data), 4);
    Le(&r, c, 4);
    Le(&r, u, 4);
    Le(&r, e.Name.size(), 2);
    Le(&r, e.CentralExtra.size(), 2);
    Le(&r, 0, 2);  // comment
    Le(&r, 0, 2);  // disk
    Le(&r, 0, 2);  // internal attributes
    Le(&r, e.ExternalAttributes, 4);
    Le(&r, offsets[i], 4);
    central += r + e.Name + e.CentralExtra;
  }
  uint64_t directory = body.size() - front.size();
  std::string end;
  if (layout.Zip64) {
    Le(&end, 0x06064B50, 4);
    Le(&end, 44, 8);  // size of the rest of this record
    Le(&end, 45, 2);
    Le(&end, 45, 2);
    Le(&end, 0, 4);
    Le(&end, 0, 4);
    Le(&end, listed, 8);
    Le(&end, listed, 8);
    Le(&end, central.size(), 8);
    Le(&end, directory, 8);
    Le(&end, 0x07064B50, 4);
    Le(&end, 0, 4);
    Le(&end, directory + central.size(), 8);
    Le(&end, 1, 4);
  }
  Le(&end, 0x06054B50, 4);
  Le(&end, 0, 4);
  Le(&end, layout.Zip64 ? 0xFFFF : listed, 2);
  Le(&end, layout.Zip64 ? 0xFFFF : listed, 2);
  Le(&end, layout.Zip64 ? 0xFFFFFFFF : central.size(), 4);
  Le(&end, layout.Zip64 ? 0xFFFFFFFF : directory, 4);
  Le(&end, layout.Comment.size(), 2);
  return body + central + end + layout.Comment;
}
