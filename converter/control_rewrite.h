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

/// CONTROL.DAT read as a run reads it, for the check: the next line whole (cut
/// at the text's capacity), a conference's name line, and an entry's number
/// line, which needs a name line after it (else run-time error 100).
void readControlLine(textio::BoundedText<255>& into);
void readConferenceName(textio::BoundedText<80>& into);
int32_t readConferenceNumber();

}  // namespace converter
