// The plain model: one index into the bytes; the readable part ends at the first SUB.
#include "fuzz/line_model.h"

namespace fuzzing {
namespace {

// Answers each read from one index, `at`, that moves forward over the bytes and stops at the
// readable end. readLine stops in front of a line end and skipLine steps over it, so a caller
// alternates the two to walk through lines. readInteger gathers a field and hands it to parse as a
// whole. A bad field sets `status`, and from then on the methods give their empty results without
// moving.
constexpr char kSub = 0x1A;

size_t readableEnd(const std::string& bytes) {
  size_t sub = bytes.find(kSub);
  return sub == std::string::npos ? bytes.size() : sub;
}

bool endsLine(const LineModel& m, char byte) { return byte == '\r' || (m.lineFeedEnds && byte == '\n'); }

// The cast matters where char is signed: bytes from 80 hexadecimal up would be negative and count
// as separators.
bool isSeparator(char byte) { return static_cast<unsigned char>(byte) <= 32; }

// A field as a whole: [sign] ($hex | decimal); false when bad.
bool parse(const std::string& field, bool wideHexIsBad, bool& wideHexMet, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  // The field is never empty here: readInteger has already stopped at a byte that is no separator.
  if (field[0] == '+' || field[0] == '-') {
    negative = field[0] == '-';
    i = 1;
  }
  uint64_t magnitude = 0;
  if (i < field.size() && field[i] == '$') {
    if (++i == field.size()) return false;
    for (; i < field.size(); ++i) {
      char c = field[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
      if (magnitude > 0xFFFFFFFFu) {
        wideHexMet = true;
        if (wideHexIsBad) return false;
        // Keeps the low 32 bits, so $123456789 reads as $23456789, and the next multiplication
        // cannot overflow 64 bits.
        magnitude &= 0xFFFFFFFFu;
      }
    }
  } else {
    if (i == field.size()) return false;
    for (; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return false;
      magnitude = magnitude * 10 + static_cast<uint64_t>(field[i] - '0');
      // 2147483648 passes for now, as it is valid after a minus sign; the check after the loop
      // refuses it without one.
      if (magnitude > 0x80000000u) return false;
    }
    if (magnitude == 0x80000000u && !negative) return false;
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  // Negated as unsigned, where wrapping is defined: "-2147483648" comes out right, and $FFFFFFFF
  // gives -1.
  value = static_cast<int32_t>(negative ? 0u - bits : bits);
  return true;
}

}  // namespace

// A line longer than `capacity` is given in pieces by repeated calls. At a line end the result is
// empty until skipLine moves on.
std::string LineModel::readLine(size_t capacity) {
  if (status) return "";
  size_t end = readableEnd(bytes);
  std::string line;
  while (at < end && line.size() < capacity && !endsLine(*this, bytes[at])) line += bytes[at++];
  return line;
}

void LineModel::skipLine() {
  if (status) return;
  size_t end = readableEnd(bytes);
  while (at < end && !endsLine(*this, bytes[at])) ++at;
  if (at == end) return;
  // CR LF counts as one end in either mode; a lone LF stops the loop above only when lineFeedEnds
  // is set.
  bool carriageReturn = bytes[at++] == '\r';
  if (carriageReturn && at < end && bytes[at] == '\n') ++at;
}

int32_t LineModel::readInteger() {
  if (status) return 0;
  size_t end = readableEnd(bytes);
  while (at < end && isSeparator(bytes[at])) ++at;
  if (at == end) return 0;
  // Cut at 32 bytes: a run of 40 zeros reads as two fields, of 32 and 8.
  std::string field;
  while (at < end && field.size() < 32 && !isSeparator(bytes[at])) field += bytes[at++];
  int32_t value = 0;
  if (!parse(field, wideHexIsBad, wideHexMet, value)) {
    status = 106;
    return 0;
  }
  return value;
}

bool LineModel::atEnd() { return status != 0 || at >= readableEnd(bytes); }

}  // namespace fuzzing
