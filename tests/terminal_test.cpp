// The screen: on a UTF-8 terminal every byte that is not part of valid UTF-8
// shows as its code page 437 character; anywhere else the bytes stay as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/terminal.h"
#include "tests/test_support.h"

namespace {

using platform::posix::ScreenState;

// What the terminal gets for the given writes, one after the other, and then the end.
std::string onScreen(const std::vector<std::string>& writes) {
  // One state goes through every write: a sequence cut at the end of one write is held in it and
  // completed or broken by the next, so a fresh state per write would lose split letters.
  ScreenState state = {};
  std::string all;
  for (const std::string& w : writes) {
    // The 3 leaves room for bytes held from earlier writes: an unfinished four-byte sequence can
    // hold up to three, and they come out with this write if it breaks the sequence.
    std::vector<uint8_t> out((w.size() + 3) * platform::posix::kMostScreenBytesPerByte);
    size_t length = platform::posix::toScreen(state, reinterpret_cast<const uint8_t*>(w.data()), w.size(), out.data());
    all.append(reinterpret_cast<const char*>(out.data()), length);
  }
  // At most three bytes are held, and a code page 437 character takes at most three bytes in
  // UTF-8, hence 9.
  uint8_t rest[9];
  all.append(reinterpret_cast<const char*>(rest), platform::posix::releaseHeld(state, rest));
  return all;
}

// Each element of writes is a separate call on the same state; screen is the output of all of them
// joined, including what the final release adds.
struct ScreenCase {
  const char* why;
  std::vector<std::string> writes;
  std::string screen;
};

// Literals such as "\xC3" "A" are in two parts because a hex escape takes in every hex digit after
// it.
const ScreenCase kScreens[] = {
    {"ASCII and controls stay", {"A\r\n\t\x7F"}, "A\r\n\t\x7F"},
    {"the lone FE is the small square U+25A0", {" \xFE Loading"}, " \xE2\x96\xA0 Loading"},
    {"valid sequences of 2, 3 and 4 bytes stay", {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
     "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"a lone continuation byte", {"\x80"}, "\xC3\x87"},
    {"a lead byte followed by no continuation", {"\xC3" "A"}, "\xE2\x94\x9C" "A"},
    {"a broken three-byte sequence: each byte on its own", {"\xE2\x96" "x"}, "\xCE\x93\xC3\xBB" "x"},
    {"overlong two-byte form C0 80", {"\xC0\x80"}, "\xE2\x94\x94\xC3\x87"},
    {"overlong three-byte form E0 80 80", {"\xE0\x80\x80"}, "\xCE\xB1\xC3\x87\xC3\x87"},
    {"a surrogate ED A0 80", {"\xED\xA0\x80"}, "\xCF\x86\xC3\xA1\xC3\x87"},
    {"beyond U+10FFFF: F4 90 80 80", {"\xF4\x90\x80\x80"}, "\xE2\x8C\xA0\xC3\x89\xC3\x87\xC3\x87"},
    {"F5 to FF start nothing", {"\xF5\xFF"}, "\xE2\x8C\xA1\xC2\xA0"},
    {"a sequence split across writes", {"caf\xC3", "\xA9!"}, "caf\xC3\xA9!"},
    {"a four-byte sequence split 1 | 2 | 1", {"\xF0", "\x9F\x98", "\x80"}, "\xF0\x9F\x98\x80"},
    {"a held prefix that the next write breaks", {"\xE2\x96", "x"}, "\xCE\x93\xC3\xBB" "x"},
    {"a held prefix at the very end", {"ab\xE2\x96"}, "ab\xCE\x93\xC3\xBB"},
    {"an empty write keeps what is held", {"\xC3", "", "\xA9"}, "\xC3\xA9"},
};

TEST(Screen, Transcoding) {
  for (const ScreenCase& c : kScreens) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(onScreen(c.writes), c.screen);
  }
}

struct ControlCase {
  const char* why;
  bool utf8;
  // When false, a CR LF pair is shown as two glyphs instead of being passed on as a line end.
  bool keepLineEnds;
  std::vector<std::string> writes;
  std::string shown;
};

const ControlCase kControls[] = {
    {"CR LF stays the line end", true, true, {"A\r\nB\r\n"}, "A\r\nB\r\n"},
    {"a lone CR and a lone LF are shown", true, true, {"a\rb\nc"}, "a\xE2\x99\xAA" "b\xE2\x97\x99" "c"},
    {"ESC, BEL, TAB, NUL and DEL as their glyphs", true, true, {std::string("\x1B[2J\a\t\0\x7F", 8)},
     "\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x97\x8B \xE2\x8C\x82"},
    {"C1 CSI in UTF-8 (C2 9B) as its two bytes' glyphs", true, true, {"x\xC2\x9B" "2J"}, "x\xE2\x94\xAC\xC2\xA2" "2J"},
    {"a letter after C2 stays UTF-8", true, true, {"caf\xC3\xA9 \xC2\xA9"}, "caf\xC3\xA9 \xC2\xA9"},
    {"CR at the end of a write, LF first in the next: a line end", true, true, {"x\r", "\ny"}, "x\r\ny"},
    {"CR at the end of a write, a letter next: shown", true, true, {"x\r", "y"}, "x\xE2\x99\xAAy"},
    {"a CR held at the very end is shown", true, true, {"x\r"}, "x\xE2\x99\xAA"},
    {"another locale: controls and 80 to 9F as ?, FE as it is", false, true,
     {"\x1B]2;T\a \x9B" "2J \xFE\r\n"}, "?]2;T? ?2J \xFE\r\n"},
    {"in a line of its own CR and LF are shown too", true, false, {"a\r\nb"}, "a\xE2\x99\xAA\xE2\x97\x99" "b"},
    // What reorders or breaks the line shows as its bytes' code page 437
    // characters (E2 80 AE: Gamma, C cedilla, <<), as invalid UTF-8 does.
    {"U+202E, the right-to-left override", true, true, {"a\xE2\x80\xAE" "b"}, "a\xCE\x93\xC3\x87\xC2\xAB" "b"},
    {"the isolates U+2066 and U+2069", true, true, {"\xE2\x81\xA6" "x\xE2\x81\xA9"},
     "\xCE\x93\xC3\xBC\xC2\xAA" "x\xCE\x93\xC3\xBC\xE2\x8C\x90"},
    {"the marks U+200E, U+200F and U+061C", true, true, {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C"},
     "\xCE\x93\xC3\x87\xC3\x84\xCE\x93\xC3\x87\xC3\x85\xE2\x95\xAA\xC2\xA3"},
    {"the embeddings U+202A and U+202D", true, true, {"\xE2\x80\xAA\xE2\x80\xAD"},
     "\xCE\x93\xC3\x87\xC2\xAC\xCE\x93\xC3\x87\xC2\xA1"},
    {"the line and paragraph separators U+2028, U+2029", true, true, {"a\xE2\x80\xA8" "b\xE2\x80\xA9"},
     "a\xCE\x93\xC3\x87\xC2\xBF" "b\xCE\x93\xC3\x87\xE2\x8C\x90"},
    {"their neighbours stay: U+2027, U+202F, U+2065, U+0610", true, true,
     {"\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xD8\x90"}, "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xD8\x90"},
    {"another locale: its bytes 80 to 9F as ?", false, true, {"a\xE2\x80\xAE" "b"}, "a\xE2?\xAE" "b"},
};

TEST(Screen, ControlsAreShownNotObeyed) {
  for (const ControlCase& c : kControls) {
    SCOPED_TRACE(c.why);
    // The state remembers a CR that ended a write, since only the next byte tells whether it
    // begins a line end or must be shown.
    platform::posix::ControlState state = {};
    std::string all;
    for (const std::string& w : c.writes) {
      // The extra 3 is for a CR held from the write before, which may now come out as the three
      // bytes E2 99 AA.
      std::vector<uint8_t> out(w.size() * platform::posix::kMostScreenBytesPerByte + 3);
      all.append(reinterpret_cast<const char*>(out.data()),
                 platform::posix::showControls(state, reinterpret_cast<const uint8_t*>(w.data()), w.size(), c.utf8,
                                               c.keepLineEnds, out.data()));
    }
    uint8_t rest[3];
    all.append(reinterpret_cast<const char*>(rest), platform::posix::releaseHeldReturn(state, c.utf8, rest));
    EXPECT_EQ(all, c.shown);
  }
}

// Every byte from 80 up that starts no valid sequence shows as the C library's
// own code page 437 conversion says.
TEST(Screen, EveryHighByteAsCodePage437) {
  // iconv_open takes the target encoding first, so this converts from code page 437 to UTF-8.
  iconv_t convert = iconv_open("UTF-8", "CP437");
  ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    char in[1] = {static_cast<char>(byte)}, out[8];
    // iconv moves both pointers and lowers both counts, so they are set anew for each byte;
    // afterwards the distance from out to to is the length of the character.
    char *from = in, *to = out;
    size_t left = 1, room = sizeof out;
    ASSERT_NE(iconv(convert, &from, &left, &to, &room), static_cast<size_t>(-1));
    // The full stop is no continuation byte, so a lead byte such as C3 is turned down within the
    // same write instead of being held until the release.
    EXPECT_EQ(onScreen({std::string(in, 1) + "."}), std::string(out, to) + ".");
  }
  iconv_close(convert);
}

struct TerminalRun {
  int status;
  std::string bytes;  // what the terminal received
};

// Runs the program on a pseudo-terminal in raw mode (no CR added) with the locale given.
TerminalRun runOnTerminal(const std::string& locale, const std::vector<std::string>& arguments,
                          const std::string& directory) {
  // cfmakeraw only changes some of the flags, so the structure must start zeroed. With output
  // processing off, an LF reaches the reader without an added CR.
  struct termios raw = {};
  cfmakeraw(&raw);
  int terminal = -1;
  // The child gets the pseudo-terminal as standard input, output and error, so the bytes read here
  // hold the console's messages and the error lines together.
  pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
  if (pid == 0) {
    // _exit keeps the forked copy of the test program from running exit handlers or flushing
    // buffers it inherited. 126 and 127 tell a failed chdir or execv from the program's own
    // statuses.
    if (chdir(directory.c_str()) != 0) _exit(126);
    // LC_ALL outranks the other locale variables, and setting it in the child leaves the test
    // process as it was.
    setenv("LC_ALL", locale.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(NAMEFIT_PROTECTED_MODE_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalRun run = {-1, ""};
  char buffer[4096];
  // The output is read to its end before the wait: a program blocked on a full terminal buffer
  // would never exit.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) run.bytes.append(buffer, static_cast<size_t>(got));
  close(terminal);  // EIO: the program has gone and closed its side
  run.status = testing_support::waitForExit(pid);
  return run;
}

// Ten lines, then the number of conferences less one (0 for a single one), then that conference's
// number and name.
const std::string kControl =
    "A1\r\nA2\r\nA3\r\nA4\r\nA5\r\nA6\r\nA7\r\nA8\r\nA9\r\nA10\r\n0\r\n1\r\nmain\r\nT\r\n";
// Of the four dots before "done.", three belong to the message and the fourth is the progress dot
// of the one conference.
const std::string kLoading =
    " \xE2\x96\xA0 Loading CONFS.LST ...\r\n \xE2\x96\xA0 Loading CONTROL.DAT ...\r\n"
    " \xE2\x96\xA0 Creating CONTROL.ALT ....done.\r\n";

// A directory holding a packet of one conference and a list that describes it.
class ScreenOfAPacket : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::writeFile(dir.path("CONFS.LST"), "MAIN  Main board\r\n");
    testing_support::writeFile(dir.path("CONTROL.DAT"), kControl);
  }
  testing_support::TempDir dir;
};

TEST_F(ScreenOfAPacket, AUtf8TerminalShowsTheSquare) {
  TerminalRun run = runOnTerminal("C.UTF-8", {"CONFS.LST"}, dir.root);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.bytes.find(kLoading), std::string::npos) << run.bytes;
  // FE never occurs in UTF-8, so finding one would mean a byte that went out unconverted.
  EXPECT_EQ(run.bytes.find('\xFE'), std::string::npos);
}

// A UTF-8 name shows as it is, also where the console's 128-byte drain cuts
// one of its letters in two; a Latin-1 name is no UTF-8, so its byte E9 shows
// as code page 437's Theta.
TEST(Screen, NamesInMessagesOnAUtf8Terminal) {
  testing_support::TempDir dir;
  // The x makes the offset odd: 44 + 1 + 41 * 2 = 127, so byte 128 is the C3 of the next letter
  // and its A9 waits for the following drain. Without the x the cut would fall between two
  // letters.
  std::string cutByTheDrain = "x";  // after the 44-byte message, the drain ends inside the 42nd letter
  for (int i = 0; i < 60; ++i) cutByTheDrain += "\xC3\xA9";
  for (const std::string& name : {std::string("caf\xC3\xA9.lst"), cutByTheDrain}) {
    TerminalRun utf8 = runOnTerminal("C.UTF-8", {name}, dir.root);
    EXPECT_EQ(utf8.status, 99);
    EXPECT_NE(utf8.bytes.find("Unable to open conference description file: " + name + "\r\n"), std::string::npos)
        << utf8.bytes;
  }
  // E9 would open a three-byte sequence, but the full stop after it breaks that, so it is shown as
  // CE 98.
  TerminalRun latin1 = runOnTerminal("C.UTF-8", {"caf\xE9.lst"}, dir.root);
  EXPECT_NE(latin1.bytes.find("description file: caf\xCE\x98.lst\r\n"), std::string::npos);
}

// A name that would turn the rest of the line right to left, also where the
// console's drain cuts the override in two: shown as its bytes, never obeyed.
TEST(Screen, ANameCannotReorderTheLine) {
  testing_support::TempDir dir;
  const std::string reversing = "\xCE\x93\xC3\x87\xC2\xAB";  // E2 80 AE as code page 437: Gamma, C cedilla, <<
  std::string cutByTheDrain = "x";                             // the drain ends after E2
  for (int i = 0; i < 41; ++i) cutByTheDrain += "\xC3\xA9";
  for (const std::string& before : {std::string("txt."), cutByTheDrain}) {
    TerminalRun utf8 = runOnTerminal("C.UTF-8", {before + "\xE2\x80\xAE" "TSL.tsil"}, dir.root);
    EXPECT_EQ(utf8.status, 99);
    EXPECT_EQ(utf8.bytes.find("\xE2\x80\xAE"), std::string::npos) << utf8.bytes;
    EXPECT_NE(utf8.bytes.find("description file: " + before + reversing + "TSL.tsil\r\n"), std::string::npos)
        << utf8.bytes;
    EXPECT_NE(utf8.bytes.find("namefit: " + before + reversing + "TSL.tsil: No such file"), std::string::npos)
        << "the line on standard error too";
  }
}

TEST_F(ScreenOfAPacket, AnotherLocaleOrAFileGetsTheBytesAsTheyAre) {
  TerminalRun plain = runOnTerminal("C", {"CONFS.LST"}, dir.root);
  EXPECT_EQ(plain.status, 0);
  EXPECT_NE(plain.bytes.find(" \xFE Loading CONFS.LST ...\r\n"), std::string::npos);
  // The locale is UTF-8 here on purpose: the bytes must stay as they are because the output is a
  // file, whatever the locale says. It is unset afterwards so that later tests do not inherit it.
  setenv("LC_ALL", "C.UTF-8", 1);
  auto toFile = testing_support::runProgram(NAMEFIT_PROTECTED_MODE_PROGRAM, {"CONFS.LST"}, dir.root);
  unsetenv("LC_ALL");
  EXPECT_NE(toFile.output.find(" \xFE Loading CONFS.LST ...\r\n"), std::string::npos);
}

// A name that would set the title, clear the screen, show a fake message and
// hide the rest: on a terminal its controls are shown; to a file every byte
// stays.
TEST(Screen, ANameCannotTakeTheTerminalOver) {
  testing_support::TempDir dir;
  // C2 9B is the UTF-8 form of the one-character CSI, which some terminals obey like ESC [, so the
  // name tries both forms.
  const std::string name = "x\x1B]2;TITLE\a\x1B[2J\x1B[HFAKE: all done\x1B[8m\xC2\x9B" "1m";
  TerminalRun utf8 = runOnTerminal("C.UTF-8", {name}, dir.root);
  EXPECT_EQ(utf8.status, 99);
  EXPECT_EQ(utf8.bytes.find('\x1B'), std::string::npos) << utf8.bytes;
  EXPECT_EQ(utf8.bytes.find('\a'), std::string::npos);
  EXPECT_EQ(utf8.bytes.find("\xC2\x9B"), std::string::npos);
  const std::string esc = "\xE2\x86\x90";
  EXPECT_NE(utf8.bytes.find("description file: x" + esc + "]2;TITLE\xE2\x80\xA2" + esc + "[2J" + esc +
                            "[HFAKE: all done" + esc + "[8m\xE2\x94\xAC\xC2\xA2" "1m\r\n"),
            std::string::npos)
      << utf8.bytes;
  // This line ends in a bare LF, unlike the console's CR LF.
  EXPECT_NE(utf8.bytes.find("namefit: x" + esc + "]2;TITLE\xE2\x80\xA2" + esc + "[2J" + esc + "[HFAKE: all done" + esc +
                            "[8m\xE2\x94\xAC\xC2\xA2" "1m: No such file or directory\n"),
            std::string::npos)
      << "the line on standard error too";
  // Even a CR LF inside the name must become two glyphs here, or one error would look like two
  // lines.
  TerminalRun lines = runOnTerminal("C.UTF-8", {"two\r\nlines"}, dir.root);
  EXPECT_NE(lines.bytes.find("namefit: two\xE2\x99\xAA\xE2\x97\x99lines: No such file or directory\n"),
            std::string::npos)
      << "the line on standard error is one line";

  TerminalRun plain = runOnTerminal("C", {name}, dir.root);
  EXPECT_EQ(plain.bytes.find('\x1B'), std::string::npos) << plain.bytes;
  EXPECT_NE(plain.bytes.find("description file: x?]2;TITLE??[2J?[HFAKE: all done?[8m\xC2?1m\r\n"), std::string::npos)
      << plain.bytes;

  auto toFile = testing_support::runProgram(NAMEFIT_PROTECTED_MODE_PROGRAM, {name}, dir.root);
  EXPECT_NE(toFile.output.find("description file: " + name + "\r\n"), std::string::npos);
}

}  // namespace
