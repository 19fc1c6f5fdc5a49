// The name index against the scan: the same line for every name, on every
// shape of list, in both profiles, and the scan wherever the index does not fit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "converter/description_list.h"
#include "converter/file_buffer.h"
#include "converter/name_index.h"
#include "converter/name_matching.h"
#include "platform/heap.h"
#include "platform/profile.h"
#include "tests/test_support.h"

namespace {

using testing_support::viewOf;

class NameIndex : public testing_support::DescriptionListTest {
 protected:
  // As the run sequence does: the two file buffers, then the list.
  void load(const std::vector<std::string>& lines) {
    platform::setUpHeap();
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
        std::vector<std::string> lines;
        for (uint32_t i = 0; i < count; ++i) lines.push_back(shape.line(random, i));
        load(lines);
        int hits = agree(namesFor(random, lines, 400));
        EXPECT_GT(hits, 0);
        EXPECT_GT(converter::nameIndexUse().tables, 0u);
      }
    }
  }
}

// The heap hands out multiples of 8 bytes: a 7-byte line and its length byte
// fill theirs, and the next byte is the next line's length, 'H' for a 72-byte
// line. "ABCDEFGH" must not find "ABCDEFG", whether its length has its own
// table (asked first) or the shared one answers it.
TEST_F(NameIndex, ALineShorterThanTheNameNeverMatchesWhatIsStoredAfterIt) {
  const std::string afterIt = "Echo" + std::string(68, '.');
  for (const std::vector<std::string>& names : {std::vector<std::string>{"ABCDEFGH"}, {"Q", "ABCDEFGH"}}) {
    SCOPED_TRACE(names.front());
    load({"ABCDEFG", afterIt, "ABCDEFGH area"});
    EXPECT_EQ(agree(names), 1);  // "ABCDEFGH" finds "ABCDEFGH area", "Q" nothing
  }
}

// Where a length's table cannot be had from what loading left, the scan
// answers names of that length; loading takes what it took without an index.
TEST_F(NameIndex, WhereItDoesNotFitTheScanAnswers) {
  platform::selectProfile(platform::kRealModeProfile);
  constexpr uint32_t kBeforeLines = 2 * 16392 + 4 * 64088;  // the file buffers and the blocks, rounded to 8
  constexpr uint32_t kLineBytes = 48;                       // a 40-byte line takes 41, rounded
  std::mt19937 random(22);
  struct Case {
    const char* why;
    uint32_t lines;      ///< of 40 bytes: 6254 of them reach the memory guard
    const char* prefix;  ///< of every line's tag
    bool tables;         ///< some lengths' own tables fit
    bool shared;         ///< the shared table fits
    bool refused;        ///< some lengths' own tables do not
  } const cases[] = {
      {"no table fits", 6000, "", false, false, true},
      {"the shared table and a few own ones fit", 3000, "", true, true, false},
      {"long chains: a few own tables fit, not all", 3000, "ZONE", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < c.lines; ++i) {
      std::string tag = c.prefix + pick(random, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2 + i % 13);
      lines.push_back((tag + " conference of forty bytes in all.....").substr(0, 40));
    }
    load(lines);
    auto used = [] { return platform::kRealModeProfile.heapBytes - static_cast<uint32_t>(platform::totalFreeMemory()); };
    EXPECT_EQ(used(), kBeforeLines + c.lines * kLineBytes);
    agree(namesFor(random, lines, 300));  // names of every length from 0 to 20
    converter::NameIndexUse use = converter::nameIndexUse();
    EXPECT_EQ(use.tables > 0, c.tables);
    EXPECT_EQ(use.shared, c.shared);
    EXPECT_EQ(use.refused > 0, c.refused);
    EXPECT_EQ(used() - converter::nameIndexBytes(), kBeforeLines + c.lines * kLineBytes);
    EXPECT_EQ(converter::nameIndexBytes(), use.tableBytes);
  }
}

}  // namespace
