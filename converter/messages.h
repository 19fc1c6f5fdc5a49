// What the converter tells the user about its files: every message names a
// file as typed, shown up to the longest name the system takes (kNameCapacity).
#pragma once

#include "textio/bounded_text.h"
#include "textio/line_file.h"

namespace converter {

/// Writes `before`, the name and `after` on the console; the group stays open.
void writeAboutFile(textio::TextView before, textio::TextView name, textio::TextView after = {nullptr, 0});

/// The progress line " ■ Loading NAME ..." for a file about to be read.
void announceLoading(textio::TextView name);

/// Opens the bound file with `open`; when it fails, or the name is empty, stops
/// the run with `message` and the name (status 99).
void openOrStop(textio::LineFile& file, void (*open)(textio::LineFile&), textio::TextView message,
                textio::TextView name);

}  // namespace converter
