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

// Filled by takeNames. Typed names are views into the command line, while the defaults for
// arguments 2 and 3 are views of string literals, so nothing here owns or frees memory.
RunNames runNames = {};

namespace {

constexpr uint8_t kLastSeparator = 32;

// The argument that starts at or after `at`, which moves past it; empty at the end.
TextView nextArgument(platform::RawText line, uint32_t& at) {
  while (at < line.length && line.bytes[at] <= kLastSeparator) ++at;
  // For the raw line " A  BC" with `at` 0, the first loop stops at 1 and the second at 2, which
  // gives "A"; the next call starts from 2 and gives "BC".
  uint32_t start = at;
  while (at < line.length && line.bytes[at] > kLastSeparator) ++at;
  // When only separators are left, `start` equals `at` and the length is 0. A raw line can't hold
  // an empty argument, so callers take length 0 as the end.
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
  // The search has no length test: it relies on the banner text holding a CR, which must stay
  // there when the text is edited.
  uint32_t length = 0;
  while (whole.bytes[length] != '\r') ++length;
  return {whole.bytes, length};
}

// Writes both parts and a line end, then checks the output once for all three. Passing a line end
// as `second` leaves a blank line below the text.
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
  // The body only counts; nextArgument moves `at` forward in the condition, and the first empty
  // result ends the loop.
  for (uint32_t at = 0; nextArgument(line.raw, at).length > 0;) ++count;
  return count;
}

TextView argumentText(const platform::CommandLine& line, uint32_t n) {
  if (line.split) return n >= 1 && n <= line.count ? TextView{line.arguments[n - 1].bytes, line.arguments[n - 1].length}
                                                   : TextView{nullptr, 0};
  uint32_t at = 0;
  // Stays an empty view when n is 0, as the loop then never runs.
  TextView argument = {line.raw.bytes, 0};
  for (uint32_t i = 0; i < n; ++i) {
    argument = nextArgument(line.raw, at);
    // Without this stop an n past the end would only repeat the empty result.
    if (argument.length == 0) break;
  }
  return argument;
}

namespace {

// Options are looked for among the first 32 arguments; one beyond them is a name.
constexpr uint32_t kOptionPositions = 32;
// Zero until takeOptions or takeDosSwitch has run, so one of them must come before the overloads
// without a line, or options are counted as names.
uint32_t optionPositions = 0;  // bit n - 1: argument n is an option or the "--", no name
TextView refused = {nullptr, 0};

bool isOptionAt(uint32_t position) {
  // The range test must come first: shifting a 32-bit value by 32 or more is undefined. Positions
  // start at 1.
  return position <= kOptionPositions && ((optionPositions >> (position - 1)) & 1) != 0;
}

// The position must be 1 to 32, which the loops of both callers ensure. Position 3 sets bit 2, the
// value 4.
void markOption(uint32_t position) { optionPositions |= uint32_t{1} << (position - 1); }

}  // namespace

uint32_t argumentCount() {
  uint32_t all = argumentCount(platform::commandLine());
  uint32_t names = all;
  // The bool counts as 0 or 1, so each marked position takes one off the total.
  for (uint32_t position = 1; position <= all; ++position) names -= isOptionAt(position);
  return names;
}

TextView argumentText(uint32_t n) {
  const platform::CommandLine line = platform::commandLine();
  uint32_t all = argumentCount(line);
  // Walks the positions and counts the unmarked ones. For "-c A B" with position 1 marked and n =
  // 2, "A" makes `names` 1 and "B" makes it 2, so the argument at position 3 is returned.
  for (uint32_t position = 1, names = 0; position <= all; ++position)
    if (!isOptionAt(position) && ++names == n) return argumentText(line, position);
  return {nullptr, 0};
}

namespace {

bool isText(TextView argument, TextView expected) {
  if (argument.length != expected.length) return false;
  for (uint32_t i = 0; i < argument.length; ++i)
    if (argument.bytes[i] != expected.bytes[i]) return false;
  return true;
}

// Returns to its caller, so that showCheckUsage can add its own lines before the run stops.
void writeUsage() {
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

// A line ended by `lineEnd` alone, as `$(namefit --version)` wants it.
void writeLine(TextView line, TextView lineEnd = text("\n")) {
  writeText(Console, line);
  writeText(Console, lineEnd);
  textio::endWrite(Console);
  IoCheck();
}

void writeLine(TextView first, TextView second, TextView lineEnd) {
  writeText(Console, first);
  writeLine(second, lineEnd);
}

}  // namespace

void showUsage() {
  writeUsage();
  textio::stopRun(textio::kExitUsage);
}

// Marks options as it goes, so that argumentCount() and argumentText(n) then see names alone. A
// return for help, version or an unknown option leaves later arguments unmarked.
Request takeOptions() {
  const platform::CommandLine line = platform::commandLine();
  uint32_t all = argumentCount(line);
  bool check = false;
  for (uint32_t position = 1; position <= all && position <= kOptionPositions; ++position) {
    TextView argument = argumentText(line, position);
    if (isText(argument, text("--"))) {
      // The "--" is marked too, or it would be taken for the first file name. What follows stays
      // unmarked even if it starts with "-".
      markOption(position);
      break;
    }
    // The length test comes before the byte is read, as an argument of a split line can be empty.
    // It also leaves a lone "-" as a name.
    if (argument.length < 2 || argument.bytes[0] != '-') continue;
    markOption(position);
    if (isText(argument, text("-h")) || isText(argument, text("--help"))) return Request::help;
    if (isText(argument, text("-V")) || isText(argument, text("--version"))) return Request::version;
    if (!isText(argument, text("-c")) && !isText(argument, text("--check"))) {
      // Kept for refusedOption, as the returned value can't carry the text.
      refused = argument;
      return Request::unknownOption;
    }
    // The loop goes on, so a later --help, --version or unknown option still overrides the check.
    check = true;
  }
  return check ? Request::check : Request::convert;
}

Request takeDosSwitch() {
  const platform::CommandLine line = platform::commandLine();
  uint32_t all = argumentCount(line);
  bool check = false;
  for (uint32_t position = 1; position <= all && position <= kOptionPositions; ++position) {
    TextView argument = argumentText(line, position);
    // Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63) and leaves 'c' as it is, so one comparison
    // covers both cases.
    bool isSwitch = argument.length == 2 && (argument.bytes[0] == '/' || argument.bytes[0] == '-') &&
                    (argument.bytes[1] | 0x20) == 'c';
    if (isSwitch) markOption(position);
    // No early exit: a repeated switch must be marked as well, or it would count as a file name.
    check = check || isSwitch;
  }
  return check ? Request::check : Request::convert;
}

TextView refusedOption() { return refused; }

void showHelp(const SystemFacts& system) {
  const TextView end = system.lineEnd;
  writeText(Console, text("Usage: "));
  writeLine(system.program, text(" [OPTION]... description_file [control_dat [control_alt]]"), end);
  // An empty text in this list becomes a blank line on the screen.
  const TextView lines[] = {
      text("Makes control_alt (CONTROL.ALT), the control file of a QWK packet as the"),
      text("Packview 2 reader wants it, from control_dat (CONTROL.DAT): each conference's"),
      text("name is replaced by the first line of description_file (CONFS.LST) that"),
      text("begins with it."),
      text(""),
      text("  -c, --check    check description_file against control_dat and write no"),
      text("                 file: the lines to add for the conferences it lacks, the"),
      text("                 lines to move up, the lines this program does not load"),
      text("  -h, --help     show this help"),
      text("  -V, --version  show the version"),
      text("  --             end the options: what follows are file names"),
      text(""),
      text("Exit status: 0 done, or the check found nothing to do; 1 no file name, an"),
      text("unknown option, or too little memory for the list; 99 a file could not be"),
      text("opened or created; 100 and 106 a damaged CONTROL.DAT; 101 the disk is full;"),
      text("203 out of memory; 250 the check found something to do; 255 Ctrl-C; any"),
      text("other, the system's error number."),
      text(""),
  };
  for (TextView line : lines) writeLine(line, end);
  writeLine(text("The manual: "), system.manual, end);
  textio::stopRun(textio::kExitSuccess);
}

void showVersion(TextView package) {
  writeLine(package);
  writeLine(bannerTitle());
  textio::stopRun(textio::kExitSuccess);
}

void showCheckUsage(TextView checkOption) {
  writeUsage();
  writeText(Console, text("  Check:   NAMEFIT "));
  writeStatement(checkOption, text(" description_file control_dat"));
  writeStatement(text("           lists what the description file lacks; writes no file"), text("\r\n"));
  textio::stopRun(textio::kExitUsage);
}

void takeNames(uint32_t count) {
  runNames.descriptionFileName = argumentText(1);
  // The default depends on the count alone: an argument that is present but empty is kept as an
  // empty name.
  runNames.controlInputName = count > 1 ? argumentText(2) : text("CONTROL.DAT");
  runNames.controlOutputName = count > 2 ? argumentText(3) : text("CONTROL.ALT");
}

void takeCommandLine() {
  uint32_t count = argumentCount();
  // showUsage doesn't return, so takeNames is reached with at least one name.
  if (count < 1) showUsage();
  takeNames(count);
  writeStatement(banner(), text("\r\n"));
}

}  // namespace converter
