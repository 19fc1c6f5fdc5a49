// Scripts of readLine, skipLine, readInteger and atEnd over arbitrary bytes,
// through buffers of every small capacity and with short reads, each checked
// against the plain model (and so against one another).
//
// Input: a flags byte (bit 0: LF also ends a line; bit 1: protected mode), a
// script length and the script, a count of read sizes and the sizes, then the file.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/line_model.h"
#include "fuzz/memory_files.h"
#include "platform/profile.h"
#include "textio/io_status.h"
#include "textio/line_input.h"

namespace {

using namespace textio;

// Cuts the fuzz input into a Script, runs it once on the plain model for the expected transcript,
// then once for each buffer capacity on the real line input over in-memory files. ModelReader and
// LayerReader offer the same five methods, so one template drives both and writes the same
// notation. A transcript that differs from the model's is printed and trapped on. The reset of the
// memory files, the I/O status and the LineFile must precede each run, or one capacity's leftovers
// would reach the next.
struct Script {
  bool lineFeedEnds;
  bool protectedMode;
  std::string steps;
  std::vector<uint8_t> readSizes;
  std::string file;
};

// Moves `count` bytes from the front of the input to `into`. When too few are left it changes
// nothing, so the caller can give up at once.
bool take(const uint8_t*& data, size_t& size, std::string& into, size_t count) {
  if (count > size) return false;
  into.assign(reinterpret_cast<const char*>(data), count);
  data += count;
  size -= count;
  return true;
}

// Bytes 01 02 05 06 00 41 0D give LF ends on, the steps 05 and 06, no read sizes and the file "A"
// with its CR. The file takes whatever is left and may be empty.
bool decode(const uint8_t* data, size_t size, Script& script) {
  if (size < 3) return false;
  script.lineFeedEnds = data[0] & 1;
  script.protectedMode = data[0] & 2;
  size_t steps = data[1];
  data += 2;
  size -= 2;
  if (!take(data, size, script.steps, steps) || size < 1) return false;
  std::string sizes;
  size_t count = data[0] % 8;
  data += 1;
  size -= 1;
  if (!take(data, size, sizes, count)) return false;
  script.readSizes.assign(sizes.begin(), sizes.end());
  script.file.assign(reinterpret_cast<const char*>(data), size);
  return true;
}

// A step byte: 0 readLine (capacity 1 to 52, or 255 from 250 up), 1 skipLine,
// 2 atEnd, 3 readInteger, 4 readLine of 255.
size_t lineCapacity(uint8_t step) { return step >= 250 ? 255 : step % 5 == 4 ? 255 : 1 + step / 5; }

// Brackets, letters and "=" keep results apart, so an empty line still shows as "[]". Step 10 is a
// readLine of 1 + 10 / 5 = 3 bytes.
template <typename Reader>
std::string transcript(const std::string& steps, Reader& reader) {
  std::string said;
  for (char c : steps) {
    uint8_t step = static_cast<uint8_t>(c);
    switch (step % 5) {
      case 0:
      case 4:
        said += "[" + reader.line(lineCapacity(step)) + "]";
        break;
      case 1:
        reader.skip();
        break;
      case 2:
        said += reader.end() ? "T" : "F";
        break;
      default:
        said += "=" + std::to_string(reader.integer());
    }
  }
  // The status is taken once, after the last step; a failure on the way shows through the empty
  // results that follow it.
  return said + " status " + std::to_string(reader.status());
}

struct ModelReader {
  fuzzing::LineModel model;
  std::string line(size_t capacity) { return model.readLine(capacity); }
  void skip() { model.skipLine(); }
  bool end() { return model.atEnd(); }
  int32_t integer() { return model.readInteger(); }
  int status() { return model.status; }
};

struct LayerReader {
  LineFile& file;
  std::string line(size_t capacity) {
    // Holds the largest capacity that lineCapacity gives, which is also the most a uint8_t length
    // can tell.
    uint8_t bytes[255];
    uint8_t length = readLineInto(file, bytes, static_cast<uint8_t>(capacity));
    return std::string(reinterpret_cast<char*>(bytes), length);
  }
  void skip() { skipLine(file); }
  bool end() { return atEnd(file); }
  int32_t integer() { return readInteger(file); }
  int status() { return IoStatus; }
};

const uint16_t kCapacities[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 31, 128, 16385};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script script;
  // -1 tells libFuzzer to keep the input out of its corpus.
  if (!decode(data, size, script)) return -1;
  platform::selectProfile(script.protectedMode ? platform::kProtectedModeProfile : platform::kRealModeProfile);

  // Filled in member order: protectedMode lands in wideHexIsBad.
  ModelReader model{{script.file, script.lineFeedEnds, script.protectedMode}};
  std::string expected = transcript(script.steps, model);

  // As large as the last of kCapacities; a larger capacity there needs a larger buffer here.
  static std::vector<uint8_t> buffer(16385);
  LineEnds lineEnds = script.lineFeedEnds ? LineEnds::carriageReturnOrLineFeed : LineEnds::carriageReturn;
  for (uint16_t capacity : kCapacities) {
    // Must come before the file and the read sizes are set, since it empties both; it also
    // restarts the cycle of read sizes.
    fuzzing::useMemoryFiles();
    fuzzing::memory.files["input"] = script.file;
    fuzzing::memory.readSizes = script.readSizes;
    IoStatus = 0;
    static LineFile file;
    file = {};
    bindFile(file, text("input"), buffer.data(), capacity, lineEnds);
    openForReading(file);
    LayerReader layer{file};
    // Finished before closeFile, so closing cannot change the status compared.
    std::string got = transcript(script.steps, layer);
    closeFile(file);
    if (got != expected) {
      fprintf(stderr, "capacity %u\n  model: %s\n  layer: %s\n", capacity, expected.c_str(), got.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
