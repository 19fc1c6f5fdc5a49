// The command line: up to three file names split from the raw line, the usage
// screen when there is none, and the banner of a normal run.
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
/// Without a line: the run's own names, after a "--" that ended the options.
uint32_t argumentCount(const platform::CommandLine& line);
uint32_t argumentCount();

/// Argument n (from 1), all of its bytes; empty when there are fewer.
textio::TextView argumentText(const platform::CommandLine& line, uint32_t n);
textio::TextView argumentText(uint32_t n);

/// Shows the usage screen and stops with status 1: there is no argument.
[[noreturn]] void showUsage();

/// What the first argument asks for, on a system whose tools take options.
enum class Request : uint8_t { convert, help, version };

/// The options where a system's tools have them: -h or --help, -V or
/// --version, and "--", each as the first argument. Any other argument, and
/// anything after the first, is a name; a first "--" is passed over, so that
/// `namefit -- -h` names the file -h.
Request takeOptions();

/// The usage screen and the options beneath it; stops with status 0.
[[noreturn]] void showHelp();

/// Writes `package` (the name and version of the package) and the banner's
/// first line, each ended by LF alone, and stops with status 0.
[[noreturn]] void showVersion(textio::TextView package);

/// Takes the names from the command line (the usage screen when there is none)
/// and prints the banner.
void takeCommandLine();

}  // namespace converter
