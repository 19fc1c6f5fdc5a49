// The reference conversion: the fastest correct conversion this bench knows,
// the yardstick of its table. It makes namefit's bytes, CONTROL.ALT and the
// console, and replaces CONTROL.ALT as namefit does (a file without a name,
// flushed, linked under a temporary name, renamed over the former, the folder
// flushed), doing nothing else it need not:
// - both inputs mapped, never copied; the list's line ends found 64 bytes at
//   a time (four 16-byte compares), its lines kept as offsets into the map;
// - one hash table per name length, built the first time a name of that
//   length comes, holding the first line of each folded prefix;
// - CONTROL.ALT gathered straight from the mapped bytes (runs of CONTROL.DAT
//   that stay as they are, the lines found in the list) into writev calls of
//   up to 1,024 pieces;
// - the console in the 128-byte writes redirected console output takes.
// The memory guard is worked out as namefit's heap would count it. What
// namefit would stop for (the guard, a bad number, an input that ends early,
// an input that cannot be mapped) it does not model: it says so and exits 2,
// and the bench's comparison of the bytes fails.
//
//   namefit_reference [--real] LIST [CONTROL.DAT [CONTROL.ALT]]
//     --real: the guard of namefit-real's heap, and a hexadecimal number
//     wider than 32 bits taken as its low 32 bits
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint8_t kReturn = '\r', kLineFeed = '\n', kEndMark = 0x1A;
constexpr uint32_t kLineCapacity = 255, kNameCapacity = 80, kMatchWidth = 14;
constexpr uint32_t kMaxLines = 64081;
constexpr uint32_t kConsoleBlock = 128;

[[noreturn]] void notModelled(const char* what) {
  fprintf(stderr, "namefit_reference: %s\n", what);
  _exit(2);
}

// ---- The heap's arithmetic, for the memory guard alone.

struct Profile {
  uint32_t heapBytes;
  uint32_t granule;
  bool wideHexIsBad;
};
constexpr Profile kProtectedMode = {16777216, 4, true};
constexpr Profile kRealMode = {589824, 8, false};

uint32_t rounded(uint32_t bytes, uint32_t granule) { return (bytes + granule - 1) & ~(granule - 1); }

// The two file buffers and the four blocks of slots come first.
uint32_t usedBeforeTheList(const Profile& p) { return 2 * rounded(16385, p.granule) + 4 * rounded(16021 * 4, p.granule); }

// ---- Mapped inputs, each read up to its first SUB.

struct Input {
  const uint8_t* bytes;
  size_t size;
};

Input mapInput(const char* path) {
  int fd = open(path, O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) notModelled("an input that is not a regular file");
  Input input = {nullptr, static_cast<size_t>(status.st_size)};
  if (input.size > 0) {
    void* map = mmap(nullptr, input.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) notModelled("an input that cannot be mapped");
    input.bytes = static_cast<const uint8_t*>(map);
  }
  close(fd);
  return input;
}

// The CR, LF and SUB bytes among the 64 at `at`, as bits.
uint64_t stopsIn(const uint8_t* at) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kReturn), lf = _mm_set1_epi8(kLineFeed), sub = _mm_set1_epi8(kEndMark);
  uint64_t bits = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, sub));
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * part);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(at[i] == kReturn || at[i] == kLineFeed || at[i] == kEndMark) << i;
  return bits;
#endif
}

// The next CR, LF or SUB at or after an offset, through the bits of one
// 64-byte block at a time; the last, short block is looked at in a copy.
struct Stops {
  Input input;
  size_t block;  ///< offset of the block whose bits are held
  uint64_t bits;
};

uint64_t bitsOfBlock(const Input& in, size_t block) {
  if (block + 64 <= in.size) return stopsIn(in.bytes + block);
  uint8_t tail[64] = {};
  if (in.size > block) memcpy(tail, in.bytes + block, in.size - block);
  return stopsIn(tail) & ((uint64_t{1} << (in.size - block)) - 1);
}

Stops stopsOf(Input input) { return {input, 0, bitsOfBlock(input, 0)}; }

[[gnu::noinline]] size_t nextStopInLaterBlocks(Stops& s, size_t from) {
  size_t block = from & ~size_t{63};
  if (block == s.block) from = block += 64;  // the block held has no stop ahead
  for (; block < s.input.size; block += 64, from = block) {
    s.block = block;
    s.bits = bitsOfBlock(s.input, block);
    if (uint64_t ahead = s.bits >> (from - block)) return from + static_cast<size_t>(__builtin_ctzll(ahead));
  }
  return s.input.size;
}

// Mostly the next stop is in the block held: a shift and a count.
[[gnu::always_inline]] inline size_t nextStop(Stops& s, size_t from) {
  size_t within = from - s.block;  // beyond 63 when `from` is past the block, or none is held
  if (within < 64) {
    if (uint64_t ahead = s.bits >> within) return from + static_cast<size_t>(__builtin_ctzll(ahead));
  }
  return nextStopInLaterBlocks(s, from);
}

bool atEnd(const Input& in, size_t at) { return at >= in.size || in.bytes[at] == kEndMark; }

// A line from `at`: where its text ends (at most `capacity` bytes) and where
// the next begins. CR LF, a lone CR and a lone LF end it; a SUB is never passed.
struct Line {
  size_t start, next;
  uint32_t length;  ///< the text's, cut to the capacity
};

[[gnu::always_inline]] inline Line lineAt(Stops& s, size_t at, uint32_t capacity) {
  size_t stop = nextStop(s, at);
  size_t next = stop;
  const Input& in = s.input;
  if (stop < in.size && in.bytes[stop] != kEndMark)
    next = stop + 1 + (in.bytes[stop] == kReturn && stop + 1 < in.size && in.bytes[stop + 1] == kLineFeed);
  size_t length = stop - at < capacity ? stop - at : capacity;
  return {at, next, static_cast<uint32_t>(length)};
}

// ---- The list: where each stored line lies in the map.

struct List {
  Input input;
  uint32_t count;
  uint32_t* offsets;  ///< kMaxLines
  uint8_t* lengths;
};

// The line arrays and the tables, from one region in huge pages where the
// system has them: a few faults for all of it, not one a page.
constexpr size_t kHugePage = 2 << 20;
constexpr size_t kArenaBytes = 8 * kHugePage;  // the arrays and 14 tables
struct Arena {
  uint8_t* base;
  size_t used;
};
Arena arena;

void* populated(size_t bytes) {
  if (!arena.base) {
    void* map = mmap(nullptr, kArenaBytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
    if (map == MAP_FAILED) notModelled("no memory");
    arena.base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(map) + kHugePage - 1) & ~(kHugePage - 1));
    madvise(arena.base, kArenaBytes, MADV_HUGEPAGE);
  }
  bytes = (bytes + 63) & ~size_t{63};
  if (arena.used + bytes > kArenaBytes) notModelled("no memory");
  uint8_t* at = arena.base + arena.used;
  arena.used += bytes;
  madvise(at, bytes, MADV_POPULATE_WRITE);
  return at;
}

// Lines as namefit's loading takes them: the first 64,081, each cut to 255
// bytes, while its guard lets them in.
List loadList(const char* path, const Profile& profile) {
  List list = {mapInput(path), 0, nullptr, nullptr};
  if (list.input.size > UINT32_MAX) notModelled("a list beyond 4 GB");
  uint8_t* arrays = static_cast<uint8_t*>(populated(kMaxLines * 5));
  list.offsets = reinterpret_cast<uint32_t*>(arrays);
  list.lengths = arrays + kMaxLines * 4;
  Stops stops = stopsOf(list.input);
  uint32_t used = usedBeforeTheList(profile);
  for (size_t at = 0; !atEnd(list.input, at) && list.count < kMaxLines;) {
    Line line = lineAt(stops, at, kLineCapacity);
    if (profile.heapBytes - used < 500) notModelled("a list that the memory guard stops");
    used += rounded(line.length + 1, profile.granule);
    list.offsets[list.count] = static_cast<uint32_t>(at);
    list.lengths[list.count++] = static_cast<uint8_t>(line.length);
    at = line.next;
  }
  return list;
}

// ---- Prefixes: up to 14 bytes, a to z folded, as two words.

struct Prefix {
  uint64_t low, high;
};

uint8_t folded(uint8_t byte) { return static_cast<uint8_t>(byte - (static_cast<uint8_t>(byte - 'a') < 26 ? 0x20 : 0)); }

Prefix prefixOf(const uint8_t* bytes, uint32_t length) {
  uint8_t word[16] = {};
  for (uint32_t i = 0; i < length; ++i) word[i] = folded(bytes[i]);
  Prefix p;
  memcpy(&p.low, word, 8);
  memcpy(&p.high, word + 8, 8);
  return p;
}

// A line's first 16 bytes folded at once where they lie in the map; near its
// end, through prefixOf.
Prefix linePrefix(const Input& in, size_t offset, uint32_t length) {
#if defined(__SSE2__)
  if (offset + 16 <= in.size) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.bytes + offset));
    __m128i small = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
    v = _mm_sub_epi8(v, _mm_and_si128(small, _mm_set1_epi8(0x20)));
    Prefix p;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&p.low), v);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&p.high), _mm_unpackhi_epi64(v, v));
    return p;
  }
#endif
  return prefixOf(in.bytes + offset, length < 16 ? length : 16);
}

Prefix cut(Prefix p, uint32_t length) {
  auto mask = [](uint32_t bytes) { return bytes >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * bytes)) - 1; };
  return {p.low & mask(length), p.high & mask(length > 8 ? length - 8 : 0)};
}

// Every byte of the prefix reaches the top bits, which pick the slot; the
// tag is the top bits of a second product.
uint64_t hashOf(Prefix p) { return ((p.low * 0x9E3779B97F4A7C15ull) ^ p.high) * 0xC2B2AE3D27D4EB4Full; }

// ---- One table per name length: an entry is a line number plus one in its
// low 17 bits and a tag of the hash above them; 0 is empty.

constexpr uint32_t kSlotBits = 17;  // 2 entries a line: 131,072 for 64,081
constexpr uint32_t kSlots = 1u << kSlotBits;
constexpr uint32_t kLineBits = 17, kLineMask = (1u << kLineBits) - 1;
static_assert(kMaxLines < kLineMask);

struct Table {
  uint32_t* entries;  ///< nullptr until built
};
Table tables[kMatchWidth + 1];

uint32_t slotOf(uint64_t hash) { return static_cast<uint32_t>(hash >> (64 - kSlotBits)); }
uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - 15)) << kLineBits; }

bool samePrefix(const List& list, uint32_t line, Prefix wanted, uint32_t length) {
  Prefix p = cut(linePrefix(list.input, list.offsets[line], list.lengths[line]), length);
  return p.low == wanted.low && p.high == wanted.high;
}

// The slot of the prefix's entry, or of the empty one where it would go.
uint32_t* probe(const List& list, uint32_t* entries, Prefix wanted, uint32_t length) {
  uint64_t hash = hashOf(wanted);
  uint32_t tag = tagOf(hash);
  for (uint32_t at = slotOf(hash);; at = (at + 1) & (kSlots - 1)) {
    uint32_t entry = entries[at];
    if (entry == 0) return &entries[at];
    if ((entry & ~kLineMask) == tag && samePrefix(list, (entry & kLineMask) - 1, wanted, length)) return &entries[at];
  }
}

// In file order, so that each prefix keeps its first line.
void buildTable(const List& list, uint32_t length) {
  uint32_t* entries = static_cast<uint32_t*>(populated(kSlots * sizeof(uint32_t)));
  for (uint32_t line = 0; line < list.count; ++line) {
    if (list.lengths[line] < length) continue;
    Prefix p = cut(linePrefix(list.input, list.offsets[line], list.lengths[line]), length);
    uint32_t* slot = probe(list, entries, p, length);
    if (*slot == 0) *slot = tagOf(hashOf(p)) | (line + 1);
  }
  tables[length].entries = entries;
}

// The first line whose first bytes, folded, are the name's first 14, or -1.
int32_t findLine(const List& list, const Input& control, const uint8_t* name, uint32_t length) {
  if (length > kMatchWidth) length = kMatchWidth;
  if (length == 0) return list.count > 0 ? 0 : -1;
  if (!tables[length].entries) buildTable(list, length);
  Prefix wanted = cut(linePrefix(control, static_cast<size_t>(name - control.bytes), length), length);
  uint32_t entry = *probe(list, tables[length].entries, wanted, length);
  return entry == 0 ? -1 : static_cast<int32_t>((entry & kLineMask) - 1);
}

// ---- CONTROL.ALT, gathered into writev calls.

struct Gather {
  int fd;
  struct iovec pieces[IOV_MAX];
  int count;
  uint8_t scratch[IOV_MAX * 16];  ///< numbers written anew; valid until the pieces go out
  size_t scratchUsed;
};
Gather out;

void sendPieces() {
  struct iovec* piece = out.pieces;
  int left = out.count;
  while (left > 0) {
    ssize_t put = writev(out.fd, piece, left);
    if (put <= 0) notModelled("a failed write");
    size_t done = static_cast<size_t>(put);
    for (; left > 0 && done >= piece->iov_len; --left) done -= piece++->iov_len;
    if (left > 0) {  // part of a piece went out
      piece->iov_base = static_cast<uint8_t*>(piece->iov_base) + done;
      piece->iov_len -= done;
    }
  }
  out.count = 0;
  out.scratchUsed = 0;
}

// A piece that follows the last one in memory lengthens it.
void put(const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  if (out.count > 0) {
    struct iovec& last = out.pieces[out.count - 1];
    if (static_cast<const uint8_t*>(last.iov_base) + last.iov_len == bytes) {
      last.iov_len += length;
      return;
    }
  }
  if (out.count == IOV_MAX) sendPieces();
  out.pieces[out.count++] = {const_cast<uint8_t*>(bytes), length};
}

const uint8_t kLineEnd[] = {kReturn, kLineFeed};

// A text and CR LF: one piece where CR LF follows the text where it lies.
void putLine(const Input& in, const uint8_t* text, size_t length) {
  size_t end = static_cast<size_t>(text - in.bytes) + length;
  if (end + 2 <= in.size && in.bytes[end] == kReturn && in.bytes[end + 1] == kLineFeed) return put(text, length + 2);
  put(text, length);
  put(kLineEnd, 2);
}

void putLine(const Input& in, const Line& line) { putLine(in, in.bytes + line.start, line.length); }

void putNumberLine(int32_t value) {
  if (out.scratchUsed + 16 > sizeof out.scratch) sendPieces();
  uint8_t* end = out.scratch + out.scratchUsed + 13;
  uint8_t* at = end;
  *--at = kLineFeed;
  *--at = kReturn;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do *--at = static_cast<uint8_t>('0' + magnitude % 10);
  while (magnitude /= 10);
  if (value < 0) *--at = '-';
  // A piece before this one may still end where it starts: never merged.
  if (out.count == IOV_MAX) sendPieces();
  out.pieces[out.count++] = {at, static_cast<size_t>(end - at)};
  out.scratchUsed += 16;
}

// ---- CONTROL.DAT, read as namefit reads it.

struct Control {
  Stops stops;
  size_t at;
  bool wideHexIsBad;
};

Line takeLine(Control& c, uint32_t capacity) {
  Line line = lineAt(c.stops, c.at, capacity);
  c.at = line.next;
  return line;
}

int hexDigit(uint8_t b) {
  return b >= '0' && b <= '9' ? b - '0' : b >= 'A' && b <= 'F' ? b - 'A' + 10 : b >= 'a' && b <= 'f' ? b - 'a' + 10 : -1;
}

// A field: an optional sign, then decimal digits or $ and hexadecimal ones.
bool parseField(const uint8_t* field, const uint8_t* end, bool wideHexIsBad, int32_t& value) {
  bool negative = *field == '-';
  if (*field == '+' || *field == '-') ++field;
  uint64_t magnitude = 0;
  if (field < end && *field == '$') {
    if (++field == end) return false;
    for (; field < end; ++field) {
      int digit = hexDigit(*field);
      if (digit < 0 || (wideHexIsBad && magnitude >> 28)) return false;
      magnitude = ((magnitude << 4) | static_cast<uint64_t>(digit)) & 0xFFFFFFFF;
    }
  } else {
    if (field == end) return false;
    for (; field < end; ++field) {
      if (*field < '0' || *field > '9') return false;
      magnitude = magnitude * 10 + static_cast<uint64_t>(*field - '0');
      if (magnitude > 0x80000000ull) return false;
    }
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  }
  value = static_cast<int32_t>(negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude));
  return true;
}

// readInteger and skipLine: blanks and controls passed over, across lines,
// then a field of at most 32 bytes; the rest of its line passed. The line
// goes out as it lay when it was the number in plain decimal and CR LF.
[[gnu::noinline]] void copyAnyNumberLine(Control& c, int32_t& value) {
  const Input& in = c.stops.input;
  size_t start = c.at;
  while (c.at < in.size && in.bytes[c.at] <= ' ' && in.bytes[c.at] != kEndMark) ++c.at;
  size_t field = c.at;
  while (c.at < in.size && c.at - field < 32 && in.bytes[c.at] > ' ') ++c.at;
  value = 0;
  if (c.at > field && !parseField(in.bytes + field, in.bytes + c.at, c.wideHexIsBad, value))
    notModelled("a bad number");
  size_t fieldEnd = c.at;
  c.at = atEnd(in, c.at) ? c.at : lineAt(c.stops, c.at, 0).next;
  bool plain = field == start && fieldEnd > field && (in.bytes[field] != '0' || fieldEnd == field + 1);
  for (size_t i = field; plain && i < fieldEnd; ++i) plain = in.bytes[i] >= '0' && in.bytes[i] <= '9';
  if (plain && c.at == fieldEnd + 2 && in.bytes[fieldEnd] == kReturn) return put(in.bytes + start, c.at - start);
  putNumberLine(value);
}

// Mostly a number line is up to nine digits and CR LF, as it goes out.
[[gnu::always_inline]] inline void copyNumberLine(Control& c, int32_t& value) {
  const Input& in = c.stops.input;
  if (c.at + 12 <= in.size) {
    const uint8_t* digits = in.bytes + c.at;
    uint32_t n = 0, v = 0;
    for (uint32_t d; n < 10 && (d = static_cast<uint32_t>(digits[n] - '0')) <= 9; ++n) v = v * 10 + d;
    if (n > 0 && n < 10 && (digits[0] != '0' || n == 1) && digits[n] == kReturn && digits[n + 1] == kLineFeed) {
      value = static_cast<int32_t>(v);
      put(digits, n + 2);
      c.at += n + 2;
      return;
    }
  }
  copyAnyNumberLine(c, value);
}

const uint8_t kLineEightEnd[] = "0\r\n0\r\n\r\n";

// Returns the index of the last conference, as the header gave it.
int32_t convert(Control& c, const List& list) {
  const Input& in = c.stops.input;
  for (int i = 0; i < 7; ++i) putLine(in, takeLine(c, kLineCapacity));
  Line eighth = takeLine(c, kLineCapacity);
  put(in.bytes + eighth.start, eighth.length);
  put(kLineEightEnd, sizeof kLineEightEnd - 1);
  takeLine(c, kNameCapacity);
  takeLine(c, kNameCapacity);
  int32_t lastIndex;
  copyNumberLine(c, lastIndex);
  for (int32_t j = 0; j <= lastIndex && lastIndex >= 0; ++j) {
    int32_t number;
    copyNumberLine(c, number);
    if (atEnd(in, c.at)) notModelled("an input that ends before its last conference");
    Line name = takeLine(c, kNameCapacity);
    int32_t found = findLine(list, in, in.bytes + name.start, name.length);
    if (found < 0) {
      putLine(in, name);
      continue;
    }
    putLine(list.input, list.input.bytes + list.offsets[found], list.lengths[found]);
  }
  do putLine(in, takeLine(c, kLineCapacity));
  while (!atEnd(in, c.at));
  sendPieces();
  return lastIndex;
}

// ---- Putting CONTROL.ALT in place, as namefit does.

void folderOf(const char* path, char (&folder)[PATH_MAX]) {
  const char* slash = strrchr(path, '/');
  if (!slash) {
    strcpy(folder, ".");
    return;
  }
  memcpy(folder, path, static_cast<size_t>(slash - path + 1));
  folder[slash - path + 1] = '\0';
}

int startOutput(const char* folder, const struct stat* former) {
  int fd = open(folder, O_TMPFILE | O_WRONLY, former ? 0600 : 0666);
  if (fd < 0) notModelled("a folder without files without a name");
  return fd;
}

void putInPlace(int fd, const char* target, const char* folder, const struct stat* former) {
  char self[32], temporary[PATH_MAX];
  snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (former && fchmod(fd, former->st_mode & 07777) != 0) notModelled("a mode that cannot be carried over");
  if (fsync(fd) != 0) notModelled("a failed flush");
  if (!former) {
    if (linkat(AT_FDCWD, self, AT_FDCWD, target, AT_SYMLINK_FOLLOW) != 0) notModelled("a failed link");
  } else {
    snprintf(temporary, sizeof temporary, "%s/.namefit-reference-%d", folder, static_cast<int>(getpid()));
    if (linkat(AT_FDCWD, self, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0 || rename(temporary, target) != 0)
      notModelled("a failed link or rename");
  }
  int folderFd = open(folder, O_RDONLY | O_DIRECTORY);
  if (folderFd < 0 || fsync(folderFd) != 0) notModelled("a folder that cannot be flushed");
  close(folderFd);
  close(fd);
}

// ---- The console.

struct Console {
  uint8_t bytes[1 << 16];
  size_t length;
};
Console console;

void say(const char* text) {
  size_t n = strlen(text);
  if (console.length + n > sizeof console.bytes) notModelled("a name too long for the console's buffer");
  memcpy(console.bytes + console.length, text, n);
  console.length += n;
}

// The banner, the three progress lines, a dot a conference and "done.",
// written in 128-byte writes as they fill, and the rest at the end.
void writeConsole(int32_t conferences) {
  size_t done = 0;
  auto drain = [&] {
    for (; console.length - done >= kConsoleBlock; done += kConsoleBlock)
      if (write(1, console.bytes + done, kConsoleBlock) != kConsoleBlock) notModelled("a failed console write");
    memmove(console.bytes, console.bytes + done, console.length - done);
    console.length -= done;
    done = 0;
  };
  for (int32_t dot = 0; dot < conferences; ++dot) {
    console.bytes[console.length++] = '.';
    if (console.length == sizeof console.bytes) drain();
  }
  say("done.\r\n");
  drain();
  if (console.length > 0 && write(1, console.bytes, console.length) != static_cast<ssize_t>(console.length))
    notModelled("a failed console write");
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const Profile* profile = &kProtectedMode;
  if (argc > 1 && strcmp(argv[1], "--real") == 0) {
    profile = &kRealMode;
    first = 2;
  }
  if (argc <= first) notModelled("no list named");
  const char* listName = argv[first];
  const char* controlName = argc > first + 1 ? argv[first + 1] : "CONTROL.DAT";
  const char* outputName = argc > first + 2 ? argv[first + 2] : "CONTROL.ALT";

  say("CONTROL.ALT maker for Packview 2 - v3.00 (15-August-1994) by the NAMEFIT developers\r\n"
      "Free to use and to pass on; no warranty of any kind.\r\n\r\n");
  say(" \xFE Loading ");
  say(listName);
  say(" ...\r\n");
  List list = loadList(listName, *profile);
  say(" \xFE Loading ");
  say(controlName);
  say(" ...\r\n");
  Control control = {stopsOf(mapInput(controlName)), 0, profile->wideHexIsBad};
  say(" \xFE Creating ");
  say(outputName);
  say(" ...");

  char folder[PATH_MAX];
  folderOf(outputName, folder);
  struct stat former;
  bool replacing = stat(outputName, &former) == 0;
  out.fd = startOutput(folder, replacing ? &former : nullptr);
  int32_t lastIndex = convert(control, list);
  putInPlace(out.fd, outputName, folder, replacing ? &former : nullptr);
  writeConsole(lastIndex >= 0 ? lastIndex + 1 : 0);
  return 0;
}
