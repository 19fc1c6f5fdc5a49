// The name index against the scan: the same line for every name, on every
// shape of list, hostile ones too, in both profiles; the tables it builds for
// each packet; and the scan wherever a table does not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/name_index.h"
#include "converter/name_matching.h"
#include "platform/heap.h"
#include "platform/index_memory.h"
#include "platform/profile.h"
#include "platform/run_seed.h"
#include "tests/test_support.h"

namespace {

using testing_support::viewOf;

class NameIndex : public testing_support::DescriptionListTest {
 protected:
  // As the run sequence does: the two file buffers, then the list.
  void load(const std::vector<std::string>& lines) {
    platform::setUpHeap();
    platform::setUpIndexMemory();
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    std::string name = dir.path("CONFS.LST");
    testing_support::writeFile(name, bytes);
    uint8_t* buffer = platform::heapAcquire(converter::kFileBufferSize);
    platform::heapAcquire(converter::kFileBufferSize);
    converter::loadDescriptions(viewOf(name), buffer);
  }

  // The stored line a name finds (its address, so that of two equal lines the
  // first is told from the second), or null.
  static const uint8_t* found(converter::LookupPath path, const std::string& name) {
    converter::chooseLookupPath(path);
    textio::TextView description = {nullptr, 0};
    bool any = converter::findDescription(viewOf(name), description);
    converter::chooseLookupPath(converter::LookupPath::indexWhereItFits);
    return any ? description.bytes : nullptr;
  }

  // Every name finds the same line both ways; returns how many found one.
  static int agree(const std::vector<std::string>& names) {
    int hits = 0;
    for (const std::string& name : names) {
      const uint8_t* scanned = found(converter::LookupPath::scanOnly, name);
      EXPECT_EQ(found(converter::LookupPath::indexWhereItFits, name), scanned) << "name '" << name << "'";
      hits += scanned != nullptr;
    }
    return hits;
  }
};

// The bytes lists are made of: letters of both cases, the neighbours of the
// case bit that never fold (@ [ ` {), blanks, digits, and code page 437 bytes,
// among them the capitals and small letters that differ by 0x20 (0x8E 0x84,
// 0xC1 0xE1) and the bytes past 'z' and before 'a' with the top bit set.
const std::string kAlphabet = "aAbBzZ@[`{ _09\x84\x8E\xC1\xE1\xFA\xDA\x7F\x80\xFF";

struct Shape {
  const char* name;
  std::string (*line)(std::mt19937& random, uint32_t i);
};

std::string pick(std::mt19937& random, const std::string& from, uint32_t count) {
  std::string bytes;
  for (uint32_t i = 0; i < count; ++i) bytes += from[random() % from.size()];
  return bytes;
}

std::string withCaseChanged(std::mt19937& random, std::string bytes) {
  for (char& c : bytes)
    if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && random() % 2) c = static_cast<char>(c ^ 0x20);
  return bytes;
}

// Every byte but those that end a line or the file, with bit 0x20 clear:
// where it is no letter, setting the bit makes a byte that never matches it.
std::string caseTwinOf(uint32_t bits, uint32_t width) {
  static const std::string kBytes = "@[]^_0123456789\x01\x02\x1B\x80\x84\x8E\xC1\xD0";
  std::string bytes;
  for (uint32_t at = 0; at < width; ++at, bits >>= 1)
    bytes += static_cast<char>(kBytes[(at * 7) % kBytes.size()] | (bits & 1 ? 0x20 : 0));
  return bytes;
}

const Shape kShapes[] = {
    {"first letters spread",
     [](std::mt19937& random, uint32_t i) {
       return withCaseChanged(random, pick(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3 + random() % 10)) + " area " +
              std::to_string(i);
     }},
    {"one shared prefix",
     [](std::mt19937& random, uint32_t i) {
       (void)random;
       return "ZONE1_NET" + std::to_string(100000 + i) + " Zone one";
     }},
    {"two prefixes mixed at random",
     [](std::mt19937& random, uint32_t i) {
       return std::string(random() % 2 ? "zone1_net" : "ZONE2_NET") + std::to_string(100000 + i);
     }},
    {"duplicate lines, in either case",
     [](std::mt19937& random, uint32_t i) {
       (void)i;
       return withCaseChanged(random, "ECHO" + std::to_string(random() % 40) + " the same");
     }},
    {"lines shorter than the names, and of one byte",
     [](std::mt19937& random, uint32_t i) {
       (void)i;
       return pick(random, kAlphabet, random() % 3 == 0 ? 1 : random() % 16);
     }},
    {"bytes that fold and bytes that never do",
     [](std::mt19937& random, uint32_t i) {
       (void)i;
       return pick(random, kAlphabet, 10 + random() % 10);
     }},
    {"case twins of every byte that is no letter",
     [](std::mt19937& random, uint32_t i) {
       (void)random;
       return caseTwinOf(i, 14) + " twin";
     }},
    {"groups of seven lines that share four bytes",
     [](std::mt19937& random, uint32_t i) {
       return pick(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4) + std::to_string(i % 7) + " group";
     }},
};

// Names cut from the list's lines at every length from 0 to 20, in either
// case, some with one byte changed, some longer than any line.
std::vector<std::string> namesFor(std::mt19937& random, const std::vector<std::string>& lines, uint32_t count) {
  std::vector<std::string> names = {""};
  for (uint32_t k = 0; k < count; ++k) {
    std::string name = withCaseChanged(random, lines[random() % lines.size()].substr(0, random() % 21));
    if (random() % 4 == 0 && !name.empty()) name[random() % name.size()] = kAlphabet[random() % kAlphabet.size()];
    if (random() % 8 == 0) name += pick(random, kAlphabet, 1 + random() % 6);
    names.push_back(name);
  }
  return names;
}

TEST_F(NameIndex, FindsWhatTheScanFindsOnEveryShapeOfList) {
  std::mt19937 random(18);
  for (const platform::Profile* profile : {&platform::kRealModeProfile, &platform::kProtectedModeProfile}) {
    platform::selectProfile(*profile);
    for (const Shape& shape : kShapes) {
      for (uint32_t count : {1u, 40u, 3000u}) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(count) + " lines");
        platform::fixRunSeed(count);
        std::vector<std::string> lines;
        for (uint32_t i = 0; i < count; ++i) lines.push_back(shape.line(random, i));
        load(lines);
        int hits = agree(namesFor(random, lines, 400));
        EXPECT_GT(hits, 0);
        EXPECT_GT(converter::nameIndexUse().tables, 0u);
        EXPECT_EQ(converter::nameIndexUse().refused, 0u);
      }
    }
  }
}

// Under this run's seed, 100 lines whose first eight bytes share one bucket
// and one tag of the table keyed on them: every name of them walks past all
// the others, and still finds its own.
TEST_F(NameIndex, LinesThatCollideUnderTheSeedAreToldApart) {
  constexpr uint32_t kLines = 100, kBuckets = 128, kWidth = 8;
  load({"a"});  // the seed is read as the list is loaded
  std::mt19937 random(27);
  std::vector<std::string> lines;
  uint32_t wanted = 0;
  while (lines.size() < kLines) {
    std::string tag = pick(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@`", kWidth);
    uint32_t hash = converter::nameIndexHashOf(viewOf(tag));
    uint32_t place = (hash & (kBuckets - 1)) | (hash >> 24) << 8;
    if (lines.empty()) wanted = place;
    if (place == wanted) lines.push_back(tag + " collides");
  }
  load(lines);
  std::vector<std::string> names;
  for (const std::string& line : lines) names.push_back(line.substr(0, kWidth));
  EXPECT_EQ(agree(names), static_cast<int>(kLines));
  EXPECT_EQ(converter::nameIndexUse().keyLengths, 1u << kWidth);
}

// The heap hands out multiples of 8 bytes: a 7-byte line and its length byte
// fill theirs, and the next byte is the next line's length, 'H' for a 72-byte
// line. "ABCDEFGH" must not find "ABCDEFG", whether its length has its own
// table (asked first) or walks a shorter one.
TEST_F(NameIndex, ALineShorterThanTheNameNeverMatchesWhatIsStoredAfterIt) {
  const std::string afterIt = "Echo" + std::string(68, '.');
  for (const std::vector<std::string>& names : {std::vector<std::string>{"ABCDEFGH"}, {"Q", "ABCDEFGH"}}) {
    SCOPED_TRACE(names.front());
    load({"ABCDEFG", afterIt, "ABCDEFGH area"});
    EXPECT_EQ(agree(names), 1);  // "ABCDEFGH" finds "ABCDEFGH area", "Q" nothing
  }
}

// The tables a packet's lengths make, in both profiles: one for a packet of
// one length; two for an echo list's tags of several lengths (the first
// length's and the one keyed on four bytes); and where the lines share long
// prefixes, every length its own, in four passes at most, whatever the order
// the lengths come in; but no more than the first and the shared one where
// each length comes once (a scan costs less than a table).
TEST_F(NameIndex, APacketOfFourteenLengthsCostsFourPassesAtMost) {
  std::mt19937 random(14);
  std::vector<std::string> echoes, zones;
  for (uint32_t i = 0; i < 2000; ++i) {
    echoes.push_back(pick(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4 + i % 9) + " echo");
    zones.push_back("ZONE1_NET" + std::to_string(10000 + i) + " zone");
  }
  auto cut = [](const std::vector<std::string>& lines, std::vector<uint32_t> lengths, bool twice = true) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < lengths.size(); ++i) {
      names.push_back(lines[(i * 997 + 1500) % lines.size()].substr(0, lengths[i]));
      if (!twice) continue;
      names.push_back(names.back());
      names.back().back() = '?';  // the same length, matching nothing
    }
    return names;
  };
  std::vector<uint32_t> upward = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, downward = upward, shuffled = upward;
  std::reverse(downward.begin(), downward.end());
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  struct Case {
    const char* what;
    const std::vector<std::string>& lines;
    std::vector<uint32_t> lengths;
    bool twice;  ///< each length's name comes again, matching nothing
    uint32_t tables, passes;
  } const cases[] = {
      {"one length", zones, {14, 14, 14}, true, 1, 1},
      {"echo tags of 4 to 12 bytes", echoes, {7, 5, 12, 4, 9, 6, 8, 10, 11}, true, 2, 2},
      {"lengths upward, one shared prefix", zones, upward, true, 14, 4},
      {"lengths downward, one shared prefix", zones, downward, true, 14, 4},
      {"lengths shuffled, one shared prefix", zones, shuffled, true, 14, 4},
      {"each length once, one shared prefix", zones, shuffled, false, 2, 2},
  };
  for (const platform::Profile* profile : {&platform::kRealModeProfile, &platform::kProtectedModeProfile}) {
    platform::selectProfile(*profile);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      load(c.lines);
      agree(cut(c.lines, c.lengths, c.twice));
      converter::NameIndexUse use = converter::nameIndexUse();
      EXPECT_EQ(use.tables, c.tables);
      EXPECT_LE(use.passes, c.passes);
      EXPECT_EQ(use.refused, 0u);
    }
  }
}

// The index comes from memory beside the heap: at the heap's edge (a list the
// memory guard lets through with fewer than 500 bytes to spare, or one the
// tables of today's index once did not fit beside) every table fits, and
// loading has taken what it takes without one. Where the system has nothing
// beyond the heap (DOS without XMS) the index takes the heap's rest, and where
// a table does not fit there the scan answers its length's names.
TEST_F(NameIndex, OnlyWithoutMemoryBesideTheHeapDoesATableNotFit) {
  std::mt19937 random(22);
  const platform::Profile& real = platform::kRealModeProfile;
  const platform::Profile& protectedMode = platform::kProtectedModeProfile;
  struct Case {
    const char* why;
    const platform::Profile& profile;
    uint32_t lines;       ///< of 40 bytes (real mode: 6254 fill the heap but for 496 bytes), or 255
    uint32_t lineBytes;
    uint32_t beyondHeap;  ///< what the system has beside the heap
    const char* prefix;   ///< of every line's tag
    bool tables;          ///< some lengths' tables are built
    bool fromHeap;        ///< some of them in the heap's rest
    bool refused;         ///< some do not fit
  } const cases[] = {
      {"the heap's edge, memory beside it", real, 6254, 40, ~0u, "", true, false, false},
      {"the heap's edge, long shared prefixes", real, 6254, 40, ~0u, "ZONE", true, false, false},
      {"the heap's edge, nothing beside it", real, 6254, 40, 0, "", false, false, true},
      {"nothing beside the heap, its rest holds some tables", real, 3000, 40, 0, "", true, true, true},
      {"a table beside the heap, more in its rest", real, 3000, 40, 40000, "ZONE", true, true, true},
      {"too little beside the heap and in it", real, 6000, 40, 20000, "", false, false, true},
      {"a line past where today's tables fitted in the heap", protectedMode, 62932, 255, ~0u, "", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    platform::selectProfile(c.profile);
    platform::limitIndexMemory(c.beyondHeap);
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < c.lines; ++i) {
      std::string tag = c.prefix + pick(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2 + i % 13);
      lines.push_back((tag + " conference" + std::string(c.lineBytes, '.')).substr(0, c.lineBytes));
    }
    load(lines);
    auto rounded = [&](uint32_t bytes) { return (bytes + c.profile.heapGranule - 1) & ~(c.profile.heapGranule - 1); };
    const uint32_t heapBefore = 2 * rounded(converter::kFileBufferSize) + 4 * rounded(converter::kBlockSlots * converter::kSlotBytes);
    const uint32_t listBytes = heapBefore + c.lines * rounded(1 + c.lineBytes);
    auto used = [&] { return c.profile.heapBytes - static_cast<uint32_t>(platform::totalFreeMemory()); };
    EXPECT_EQ(used(), listBytes);
    agree(namesFor(random, lines, 300));  // names of every length from 0 to 20
    converter::NameIndexUse use = converter::nameIndexUse();
    EXPECT_EQ(use.tables > 0, c.tables);
    EXPECT_EQ(use.refused > 0, c.refused);
    platform::IndexMemoryUse memory = platform::indexMemoryUse();
    EXPECT_EQ(memory.heapBytes > 0, c.fromHeap);
    EXPECT_EQ(used() - memory.heapBytes, listBytes);
    EXPECT_EQ(memory.bytes, use.tableBytes);
    EXPECT_LE(memory.bytes - memory.heapBytes, c.beyondHeap);
  }
}

}  // namespace
