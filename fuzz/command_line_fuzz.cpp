// The command-line split: a raw line (as DOS hands it over) against the plain
// rule, and an argument vector (as POSIX hands it over) taken element by element.
#include <cstdio>
#include <string>
#include <vector>

#include "converter/command_line.h"

namespace {

std::string stringOf(textio::TextView v) { return std::string(reinterpret_cast<const char*>(v.bytes), v.length); }

// Arguments are maximal runs of bytes above 32.
std::vector<std::string> splitPlainly(const std::string& line) {
  std::vector<std::string> arguments;
  std::string current;
  for (char c : line) {
    if (static_cast<unsigned char>(c) > 32) {
      current += c;
    } else if (!current.empty()) {
      arguments.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) arguments.push_back(current);
  return arguments;
}

void expectArguments(const platform::CommandLine& line, const std::vector<std::string>& arguments) {
  uint32_t count = converter::argumentCount(line);
  if (count != arguments.size()) {
    fprintf(stderr, "%u arguments, expected %zu\n", count, arguments.size());
    __builtin_trap();
  }
  for (uint32_t n = 0; n <= count + 1; ++n) {
    std::string want = n >= 1 && n <= count ? arguments[n - 1] : "";
    if (stringOf(converter::argumentText(line, n)) != want) {
      fprintf(stderr, "argument %u differs\n", n);
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  platform::CommandLine raw = {false, {data, static_cast<uint32_t>(size)}, nullptr, 0};
  expectArguments(raw, splitPlainly(bytes));

  // Split at newlines, every element kept whole, an empty one too.
  std::vector<std::string> elements;
  for (size_t from = 0;;) {
    size_t at = bytes.find('\n', from);
    elements.push_back(bytes.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  std::vector<platform::RawText> texts;
  for (const std::string& e : elements)
    texts.push_back({reinterpret_cast<const uint8_t*>(e.data()), static_cast<uint32_t>(e.size())});
  platform::CommandLine split = {true, {nullptr, 0}, texts.data(), static_cast<uint32_t>(texts.size())};
  expectArguments(split, elements);
  return 0;
}
