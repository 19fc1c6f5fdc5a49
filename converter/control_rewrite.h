// Turning CONTROL.DAT into CONTROL.ALT in one pass: the header with its fixed
// rewrites, each conference with its description in place of its name, the trailer.
#pragma once

#include <cstdint>

#include "textio/bounded_text.h"
#include "textio/line_file.h"

namespace converter {

/// CONTROL.DAT and CONTROL.ALT; opened here, closed by the run sequence.
extern textio::LineFile controlInput;
extern textio::LineFile controlOutput;

/// Opens CONTROL.DAT through the first buffer; ends the run (99) when it cannot.
void openControlInput(textio::TextView name, uint8_t* buffer);

/// Creates CONTROL.ALT through the second buffer (99 when it cannot) and
/// writes its 11 header lines; the console line stays open for the dots.
void writeControlHeader(textio::TextView name, uint8_t* buffer);

/// Rewrites every entry the count announces and copies the trailer.
void rewriteConferences();

/// For the check, which reads CONTROL.DAT as a run reads it and writes
/// nothing: when this is set, rewriteConferences writes nothing and tells it
/// each conference's name and what the lookup found.
using ConferenceSeen = void (*)(textio::TextView name, bool found, textio::TextView description);
extern ConferenceSeen conferenceSeen;

/// The header as the run reads it, up to the count, without writing it.
void readControlHeader();

}  // namespace converter
