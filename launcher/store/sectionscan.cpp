#include "store/sectionscan.h"

#include <stdint.h>
#include <string.h>
#include <wchar.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/ini.h"

static inline bool IsHeaderAt(const wchar_t* p) { return p[0] == L'[' && p[1] != L'\\'; }

// A settings file is millions of characters: eight at a time where the
// processor allows. Aligned loads never cross a page, so reading on past the
// NUL inside one is safe.
#if defined(__SSE2__)
const wchar_t* NextStop(const wchar_t* p, bool lineStops, bool equals) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  if (at & 1) {
    while (*p && *p != L'[' && !(lineStops && (*p == L'\r' || *p == L'\n')) && !(equals && *p == L'=')) p++;
    return p;
  }
  const __m128i* q = reinterpret_cast<const __m128i*>(at & ~static_cast<uintptr_t>(15));
  const __m128i zero = _mm_setzero_si128(), bracket = _mm_set1_epi16(L'['), cr = _mm_set1_epi16(L'\r'),
                lf = _mm_set1_epi16(L'\n'), eq = _mm_set1_epi16(L'=');
  unsigned wanted = (0xFFFFu << (at & 15)) & 0xFFFFu;
  for (;; q++, wanted = 0xFFFFu) {
    __m128i v = _mm_load_si128(q);
    __m128i m = _mm_or_si128(_mm_cmpeq_epi16(v, zero), _mm_cmpeq_epi16(v, bracket));
    if (lineStops) m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
    if (equals) m = _mm_or_si128(m, _mm_cmpeq_epi16(v, eq));
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(m)) & wanted;
    if (bits) return reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(q) + __builtin_ctz(bits));
  }
}
#else
const wchar_t* NextStop(const wchar_t* p, bool lineStops, bool equals) {
  while (*p && *p != L'[' && !(lineStops && (*p == L'\r' || *p == L'\n')) && !(equals && *p == L'=')) p++;
  return p;
}
#endif

// The pattern with its number (-1: the pattern as it stands). Our names use
// one "%u" or "%0Nu", placed here without the formatter, which costs more
// than the rest of a lookup; anything else goes to the formatter.
static int FormatName(wchar_t* out, int chars, const wchar_t* pattern, int number) {
  if (number == -1) {
    lstrcpynW(out, pattern, chars);
    return lstrlenW(out);
  }
  int n = 0;
  bool placed = false;
  for (const wchar_t* p = pattern; *p; p++) {
    if (*p != L'%') {
      if (n + 1 >= chars) return wsprintfW(out, pattern, number);
      out[n++] = *p;
      continue;
    }
    int width = 0;
    const wchar_t* q = p + 1;
    if (*q == L'0')
      for (q++; *q >= L'0' && *q <= L'9'; q++) width = width * 10 + (*q - L'0');
    if (placed || *q != L'u' || width > 10) return wsprintfW(out, pattern, number);
    wchar_t digits[12];
    int d = 0;
    for (UINT v = static_cast<UINT>(number); v || !d; v /= 10) digits[d++] = static_cast<wchar_t>(L'0' + v % 10);
    while (d < width) digits[d++] = L'0';
    if (n + d + 1 >= chars) return wsprintfW(out, pattern, number);
    while (d) out[n++] = digits[--d];
    placed = true;
    p = q;
  }
  out[n] = 0;
  return n;
}

static inline bool SameChars(const wchar_t* a, const wchar_t* b, int n) {
  for (int i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// Sixteen characters from p can be read at once: they lie within its page.
static inline bool WithinPage32(const wchar_t* p) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return !(at & 1) && (at & 4095) <= 4096 - 32;
}

// SameChars for a key: up to sixteen characters in one compare, which spares
// the mispredicted end of a loop over keys of every length.
static inline bool SameKey(const wchar_t* a, const wchar_t* b, int n) {
#if defined(__SSE2__)
  if (n <= 16 && WithinPage32(a) && WithinPage32(b)) {
    const __m128i* x = reinterpret_cast<const __m128i*>(a);
    const __m128i* y = reinterpret_cast<const __m128i*>(b);
    unsigned same =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(x), _mm_loadu_si128(y)))) |
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(x + 1), _mm_loadu_si128(y + 1))))
            << 16;
    unsigned want = n == 16 ? ~0u : (1u << (2 * n)) - 1;
    return (same & want) == want;
  }
#endif
  return SameChars(a, b, n);
}

static const wchar_t* Collect(const wchar_t* text, const wchar_t* const* prefixes, int count,
                              std::vector<IniHeader>* out) {
  out->clear();
  if (!text) return nullptr;
  const wchar_t* p = text;
  for (;; p++) {
    p = NextStop(p, false, false);
    if (!*p) return p;
    if (!IsHeaderAt(p)) continue;
    IniHeader h;
    h.At = p;
    h.Name = p + 1;
    const wchar_t* q = h.Name;
    while (*q && *q != L']' && *q != L'\r' && *q != L'\n') q++;
    h.NameLen = static_cast<int>(q - h.Name);
    h.Closed = *q == L']';
    if (prefixes) {
      bool inGroup = false;
      for (int k = 0; k < count && !inGroup; k++) inGroup = HeaderStartsWith(h, prefixes[k]);
      if (!inGroup) return p;
    }
    out->push_back(h);
  }
}

const wchar_t* CollectHeaders(const wchar_t* text, std::vector<IniHeader>* out) {
  return Collect(text, nullptr, 0, out);
}

void CollectGroupHeaders(const wchar_t* text, const wchar_t* const* prefixes, int count,
                         std::vector<IniHeader>* out) {
  Collect(text, prefixes, count, out);
}

bool HeaderStartsWith(const IniHeader& h, const wchar_t* prefix) {
  int n = 0;
  for (; prefix[n]; n++)
    if (n >= h.NameLen || h.Name[n] != prefix[n]) return false;
  return true;
}

const wchar_t* SectionBody(const IniHeader& h) { return h.Name + h.NameLen + (h.Closed ? 1 : 0); }

size_t FindHeader(const std::vector<IniHeader>& headers, size_t from, size_t to, const wchar_t* pattern,
                  int number) {
  wchar_t name[64];
  int n = FormatName(name, 64, pattern, number);
  for (size_t i = from; i < to && i < headers.size(); i++) {
    const IniHeader& h = headers[i];
    if (h.Closed && h.NameLen == n && SameChars(h.Name, name, n)) return i;
  }
  return to;
}

size_t GroupEnd(const std::vector<IniHeader>& headers, size_t from, size_t to, const wchar_t* const* prefixes,
                int count) {
  for (size_t i = from; i < to && i < headers.size(); i++) {
    bool inGroup = false;
    for (int k = 0; k < count && !inGroup; k++) inGroup = HeaderStartsWith(headers[i], prefixes[k]);
    if (!inGroup) return i;
  }
  return to;
}

// One bit per key length and first and last character: most keys a reader
// asks for and a section lacks are turned away by it without a search.
static inline uint64_t KeyBit(const wchar_t* key, int n) {
  return uint64_t{1} << ((static_cast<unsigned>(n) * 7u + key[0] + key[n - 1] * 3u) & 63u);
}

// The first "=" in [line, end), or end. A key is a few characters: it is
// looked for here rather than by a second search of the line, sixteen
// characters at once when they lie within one page.
static inline const wchar_t* FindEquals(const wchar_t* line, const wchar_t* end) {
#if defined(__SSE2__)
  if (WithinPage32(line)) {
    const __m128i eq = _mm_set1_epi16(L'=');
    const __m128i* q = reinterpret_cast<const __m128i*>(line);
    unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(q), eq))) |
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(q + 1), eq))) << 16;
    if (bits) {
      const wchar_t* e = line + __builtin_ctz(bits) / 2;
      return e < end ? e : end;
    }
    if (end - line <= 16) return end;
    line += 16;
  }
#endif
  while (line < end && *line != L'=') line++;
  return line;
}

void SectionKeys::Scan(const wchar_t* section) {
  lines_.clear();
  keyBits_ = 0;
  next_ = 0;
  end_ = section;
  if (!section) return;
  const wchar_t* p = section;
  for (;;) {
    while (*p == L'\r' || *p == L'\n') p++;
    if (!*p || IsHeaderAt(p)) break;
    const wchar_t* line = p;
    const wchar_t* escape = nullptr;  // the line's last "[\"
    for (;;) {
      p = NextStop(p, true, false);
      if (*p != L'[' || p[1] != L'\\') break;  // a header in the middle of a line ends the section
      escape = p;
      p += 2;
    }
    const wchar_t* eq = FindEquals(line, p);
    if (eq < p && eq > line) {
      int keyLen = static_cast<int>(eq - line);
      // Filled in place: a Line built aside and copied in stalls on its
      // own stores, once per line of the file.
      lines_.emplace_back();
      Line& l = lines_.back();
      l.At = line;
      l.End = p;
      l.KeyLen = keyLen;
      l.Escaped = escape > eq;
      keyBits_ |= KeyBit(line, keyLen);
    }
    if (IsHeaderAt(p)) break;
  }
  end_ = p;
}

const SectionKeys::Line* SectionKeys::FindLine(const wchar_t* pattern, int number) {
  int n = 0;
  size_t count = lines_.size();
  if (number == -1) {
    key_ = pattern;
    // Keys asked in file order are the line after the one found last (a
    // key written twice in a section is taken from there on: our writer
    // never repeats one). That line is tried before the key is measured.
    if (next_ < count) {
      const Line& l = lines_[next_];
      if (SameKey(l.At, pattern, l.KeyLen) && !pattern[l.KeyLen]) {
        next_++;
        return &l;
      }
    }
    while (key_[n]) n++;
  } else {
    n = FormatName(buf_, ARRAYSIZE(buf_), pattern, number);
    key_ = buf_;
  }
  if (!n || !(keyBits_ & KeyBit(key_, n))) return nullptr;
  for (size_t i = next_; i < count; i++) {
    const Line& l = lines_[i];
    if (l.KeyLen == n && SameKey(l.At, key_, n)) {
      next_ = i + 1;
      return &l;
    }
  }
  for (size_t i = 0; i < next_ && i < count; i++) {
    const Line& l = lines_[i];
    if (l.KeyLen == n && SameKey(l.At, key_, n)) {
      next_ = i + 1;
      return &l;
    }
  }
  return nullptr;
}

const wchar_t* SectionKeys::Find(const wchar_t* pattern, int number) {
  const Line* l = FindLine(pattern, number);
  return l ? l->At : nullptr;
}

int SectionKeys::Read(void* out, int mode, const wchar_t* pattern, int number) {
  const Line* l = FindLine(pattern, number);
  return l ? ParseIniIntValue(l->At + l->KeyLen + 1, out, mode) : 0;
}

int SectionKeys::Dec(const wchar_t* pattern, int number) {
  int v = 0;
  Read(&v, INI_DEC, pattern, number);
  return v;
}

UINT SectionKeys::Hex(const wchar_t* pattern, int number) {
  UINT v = 0;
  Read(&v, INI_HEX, pattern, number);
  return v;
}

void* SectionKeys::Record(size_t bytes) {
  void* r = block_ ? TextBlockRecord(block_, reserve_, bytes) : nullptr;
  return r ? r : StoreAlloc(bytes);
}

wchar_t* SectionKeys::Text(const wchar_t* pattern, int number, int allowEmpty, int chars) {
  const Line* l = FindLine(pattern, number);
  if (!l) return nullptr;
  const wchar_t* v = l->At + l->KeyLen + 1;
  size_t room = static_cast<size_t>(l->End - v);
  if (!room && !allowEmpty) return nullptr;
  wchar_t* s = block_ ? TextBlockAlloc(block_, reserve_, room) : nullptr;
  if (!s) s = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (room + 1) * sizeof(wchar_t)));
  if (!s) return nullptr;
  // "[\" stands for "[".
  wchar_t* out = s;
  if (!l->Escaped) {
    memcpy(s, v, room * sizeof(wchar_t));
    out += room;
  } else {
    for (const wchar_t* p = v; p < l->End; p++) {
      *out++ = *p;
      if (*p == L'[') p++;
    }
  }
  *out = 0;
  if (chars > 0 && out - s > chars) s[chars] = 0;
  return s;
}

bool SectionKeys::Pair(const wchar_t* key, int* a, int* b) {
  const Line* l = FindLine(key, -1);
  if (!l) return false;
  const wchar_t* v = l->At + l->KeyLen + 1;
  if (v == l->End) return false;
  wchar_t small[64];
  size_t n = static_cast<size_t>(l->End - v);
  if (n >= ARRAYSIZE(small)) {
    wchar_t* s = Text(key, -1, 0, 0);
    if (!s) return false;
    ParseIniList(s, a, b);
    StoreFree(s);
    return true;
  }
  size_t k = 0;
  for (const wchar_t* p = v; p < l->End; p++) {
    small[k++] = *p;
    if (*p == L'[') p++;
  }
  small[k] = 0;
  ParseIniList(small, a, b);
  return true;
}

void* SectionKeys::HexData(const wchar_t* key) {
  const wchar_t* at = Find(key, -1);
  return at ? ReadIniHexData(at, key_) : nullptr;
}
