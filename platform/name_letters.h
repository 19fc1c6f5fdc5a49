// Letters for a temporary file's name that no other run is likely to pick: the
// POSIX and Windows replacements draw them alike, each seeding from its own clock.
#pragma once

#include <cstdint>

namespace platform {

/// How many letters a temporary name carries.
constexpr int kNameLetters = 6;

/// A xorshift generator: not a secret, only unlikely to repeat another run's choice.
struct NameLetters {
  uint64_t state;  ///< 0 until seeded
};

/// Seeds `letters` once; later calls keep the state it has.
void seedNameLetters(NameLetters& letters, uint64_t seed);

/// The next kNameLetters letters, digits and capitals only (names are
/// case-blind on some systems), into `at`; no terminating zero.
void drawNameLetters(NameLetters& letters, uint8_t* at);

}  // namespace platform
