// Splitting the raw command line, the usage screen and the banner.
#include "converter/command_line.h"

#include "platform/platform.h"
#include "textio/console.h"
#include "textio/exit_status.h"
#include "textio/io_status.h"
#include "textio/line_output.h"
#include "textio/run.h"

namespace converter {

using textio::Console;
using textio::endLine;
using textio::IoCheck;
using textio::text;
using textio::TextView;
using textio::writeText;

// Empty until takeCommandLine fills it. Names given by the user point into the command line,
// defaults into string literals, so nothing here is owned or freed.
RunNames runNames = {};

namespace {

constexpr uint8_t kLastSeparator = 32;

// The argument that starts at or after `at`, which moves past it; empty at the end.
TextView nextArgument(platform::RawText line, uint32_t& at) {
  while (at < line.length && line.bytes[at] <= kLastSeparator) ++at;
  // Both loops stop at line.length, so a zero length can only mean that no argument is left. For "
  // A.LST  B" the calls give start 1 with length 5, start 8 with length 1, then an empty view at
  // 9.
  uint32_t start = at;
  while (at < line.length && line.bytes[at] > kLastSeparator) ++at;
  return {line.bytes + start, at - start};
}

TextView banner() {
  return text(
      "CONTROL.ALT maker for Packview 2 - v3.00 (15-August-1994) by the NAMEFIT developers\r\n"
      "Free to use and to pass on; no warranty of any kind.");
}

// The banner's first line, without its line end.
TextView bannerTitle() {
  TextView whole = banner();
  // No bound is tested: the loop ends only because the banner text holds a CR, which must stay
  // there if the wording changes.
  uint32_t length = 0;
  while (whole.bytes[length] != '\r') ++length;
  return {whole.bytes, length};
}

// Passing a line end as `second` leaves a blank line below the statement, since endLine still adds
// its own.
void writeStatement(TextView first, TextView second = {nullptr, 0}) {
  writeText(Console, first);
  writeText(Console, second);
  endLine(Console);
  IoCheck();
}

}  // namespace

uint32_t argumentCount(const platform::CommandLine& line) {
  if (line.split) return line.count;
  uint32_t count = 0;
  // The empty view ends the count; `at` moves forward inside nextArgument, so the loop has no step
  // of its own.
  for (uint32_t at = 0; nextArgument(line.raw, at).length > 0;) ++count;
  return count;
}

TextView argumentText(const platform::CommandLine& line, uint32_t n) {
  if (line.split) return n >= 1 && n <= line.count ? TextView{line.arguments[n - 1].bytes, line.arguments[n - 1].length}
                                                   : TextView{nullptr, 0};
  // Each call walks the raw line again from its start. With n past the last argument the loop
  // breaks on the empty view; with n of 0 it never runs and the zero-length view at the line's
  // start is returned.
  uint32_t at = 0;
  TextView argument = {line.raw.bytes, 0};
  for (uint32_t i = 0; i < n; ++i) {
    argument = nextArgument(line.raw, at);
    if (argument.length == 0) break;
  }
  return argument;
}

namespace { uint32_t optionArguments = 0; }  // the arguments before the names: 1 after a "--"
// Cannot wrap below zero: optionArguments becomes 1 only after a first argument "--" was seen, so
// the count is then at least 1.
uint32_t argumentCount() { return argumentCount(platform::commandLine()) - optionArguments; }
TextView argumentText(uint32_t n) { return argumentText(platform::commandLine(), n + optionArguments); }

namespace {

// Byte for byte and case-sensitive: "-V" asks for the version, while "-v" is taken as a file name.
bool isText(TextView argument, TextView expected) {
  if (argument.length != expected.length) return false;
  for (uint32_t i = 0; i < argument.length; ++i)
    if (argument.bytes[i] != expected.bytes[i]) return false;
  return true;
}

// Inlined in each caller, so that the DOS programs, which show no options, keep the code they had.
[[gnu::always_inline]] inline void writeUsage() {
  const TextView lineEnd = text("\r\n");
  writeText(Console, lineEnd);
  writeStatement(banner(), lineEnd);
  writeStatement(text("This program will create CONTROL.ALT from CONTROL.DAT and a file containing"));
  writeStatement(text("conference descriptions."), lineEnd);
  writeStatement(text("  Usage:   NAMEFIT description_file control_dat control_alt"), lineEnd);
  writeStatement(text("  Example: NAMEFIT CONFS.LST"));
  writeStatement(text("           NAMEFIT CONFS.LST CONTROL.DAT"));
  writeStatement(text("           NAMEFIT CONFS.LST CONTROL.DAT CONTROL.ALT"), lineEnd);
}

// A line ended by LF alone, as `$(namefit --version)` wants it.
void writeLine(TextView line) {
  writeText(Console, line);
  writeText(Console, text("\n"));
  textio::endWrite(Console);
  IoCheck();
}

}  // namespace

void showUsage() {
  writeUsage();
  textio::stopRun(textio::kExitUsage);
}

// Has to run before takeCommandLine, which reads its names through the shift set here, and only
// once: after a "--", a second call would see the next argument as the first and could take a file
// named -h for an option.
Request takeOptions() {
  TextView first = argumentText(1);
  if (isText(first, text("-h")) || isText(first, text("--help"))) return Request::help;
  if (isText(first, text("-V")) || isText(first, text("--version"))) return Request::version;
  if (isText(first, text("--"))) optionArguments = 1;
  return Request::convert;
}

void showHelp() {
  writeUsage();
  writeStatement(text("  Options: -h, --help      show this screen"));
  writeStatement(text("           -V, --version   show the version"));
  writeStatement(text("           --              end the options: what follows are file names"), text("\r\n"));
  textio::stopRun(textio::kExitSuccess);
}

void showVersion(TextView package) {
  writeLine(package);
  writeLine(bannerTitle());
  textio::stopRun(textio::kExitSuccess);
}

void takeCommandLine() {
  uint32_t count = argumentCount();
  // showUsage does not return, so argument 1 exists below. A lone "--" also ends here, its count
  // being 0.
  if (count < 1) showUsage();
  runNames.descriptionFileName = argumentText(1);
  // The count decides, not the length: an empty argument in a line already split stays empty and
  // is not replaced by the default.
  runNames.controlInputName = count > 1 ? argumentText(2) : text("CONTROL.DAT");
  runNames.controlOutputName = count > 2 ? argumentText(3) : text("CONTROL.ALT");
  // Printed only once the names are taken, because the usage screen writes the banner itself.
  writeStatement(banner(), text("\r\n"));
}

}  // namespace converter
