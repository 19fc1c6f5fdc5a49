// The converter's source files and the bases of their run-time error
// locations, which the text layer looks up (textio/place.h).
#include "textio/place.h"

namespace textio {
namespace {

// Kept in step with the table in doc/developing.md.
constexpr PlaceBase kConverterFiles[] = {
    {"converter/command_line.cpp", 0x1000},
    {"converter/description_list.cpp", 0x2000},
    {"converter/control_rewrite.cpp", 0x3000},
    {"converter/run_sequence.cpp", 0x4000},
    {"converter/messages.cpp", 0x5000},
    {"converter/list_check.cpp", 0x6000},
};

}  // namespace

const PlaceBases kPlaceBases = {kConverterFiles, sizeof kConverterFiles / sizeof kConverterFiles[0]};

}  // namespace textio
