// The command line: the options where a system's tools take them, up to three
// file names, the usage screen when there is none, the help, a run's banner.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "textio/bounded_text.h"

namespace converter {

/// The three file names of the run, exactly as typed. They point into the
/// command line, which lives as long as the process. An empty one names no file.
struct RunNames {
  textio::TextView descriptionFileName;  ///< argument 1
  textio::TextView controlInputName;     ///< argument 2, or CONTROL.DAT
  textio::TextView controlOutputName;    ///< argument 3, or CONTROL.ALT
};
extern RunNames runNames;

/// The number of arguments. A raw line is split here: arguments are maximal runs
/// of bytes 33 to 255, bytes 0 to 32 separate them, quotes are ordinary bytes.
/// A line the system has split already counts each element, an empty one too.
/// Without a line: the run's own names, the options and a "--" left out.
uint32_t argumentCount(const platform::CommandLine& line);
uint32_t argumentCount();

/// Argument n (from 1), all of its bytes; empty when there are fewer.
textio::TextView argumentText(const platform::CommandLine& line, uint32_t n);
textio::TextView argumentText(uint32_t n);

/// Shows the usage screen and stops with status 1: there is no argument.
[[noreturn]] void showUsage();

/// What the command line asks for.
enum class Request : uint8_t { convert, check, help, version, unknownOption };

/// Linux's and Windows' options, anywhere before a "--": -c or --check, -h or
/// --help, -V or --version. The first help, version or unknown option decides
/// at once. Every other argument is a name, as is everything after "--" and a
/// lone "-".
Request takeOptions();

/// DOS's one switch, anywhere: /C (or -c, in either case) asks for the check.
/// Every other argument is a name, as it always was.
Request takeDosSwitch();

/// The argument that takeOptions refused as no option of the program's.
textio::TextView refusedOption();

/// What a system's entry point tells the command line about itself.
struct SystemFacts {
  textio::TextView lineEnd;      ///< of the help and the check's report: LF on Linux, CR LF elsewhere
  textio::TextView checkOption;  ///< the check's option as the usage shows it: --check, or /C on DOS
  textio::TextView program;      ///< the name the program was called by, for the help
  textio::TextView package;      ///< the package and its version, for --version: "namefit 3.3.0"
  textio::TextView manual;       ///< where the manual is, for the help
  void (*tellRefused)(textio::TextView option);  ///< says on standard error that an option is unknown
};

/// The help screen: the usage line with the program's name, what it does, the
/// options, the statuses in brief and where the manual is; stops with status 0.
[[noreturn]] void showHelp(const SystemFacts& system);

/// Writes `package` (the name and version of the package) and the banner's
/// first line, each ended by LF alone, and stops with status 0.
[[noreturn]] void showVersion(textio::TextView package);

/// The usage screen and the check's form beneath it, for a check given no
/// description file; stops with status 1.
[[noreturn]] void showCheckUsage(textio::TextView checkOption);

/// Sets the run's names from the command line's first `count` names (at least one).
void takeNames(uint32_t count);

/// Takes the names from the command line (the usage screen when there is none)
/// and prints the banner.
void takeCommandLine();

}  // namespace converter
