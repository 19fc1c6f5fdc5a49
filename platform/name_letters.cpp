// Letters for a temporary file's name.
#include "platform/name_letters.h"

namespace platform {

void seedNameLetters(NameLetters& letters, uint64_t seed) {
  // The set low bit keeps a zero seed from leaving state 0, which the shifts below never leave:
  // each letter would be A.
  if (letters.state == 0) letters.state = seed | 1;
}

void drawNameLetters(NameLetters& letters, uint8_t* at) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; i < kNameLetters; ++i) {
    letters.state ^= letters.state << 13;
    letters.state ^= letters.state >> 7;
    letters.state ^= letters.state << 17;
    // Less 1 leaves out the terminating zero: 36 characters, so state 37 picks B.
    at[i] = static_cast<uint8_t>(kLetters[letters.state % (sizeof kLetters - 1)]);
  }
}

}  // namespace platform
