# shellcheck shell=bash
# The table of cases of the Windows programs under wine, sourced by
# wine_end_to_end.sh after tests/fixtures.sh, once the wine session is up.
#
# A row: add NAME PROGRAM "ARG|ARG|..." EXPECTATION NOTE FIXTURE...; then
# `set_row COLUMN VALUE` for what differs from the defaults. The fixture runs
# in the row's folder; the folder is copied for the POSIX and the wine run.
#
# EXPECTATION, how the wine run is judged (wine_judge.sh):
#   same            as the POSIX run: console bytes, status, every file and link
#   crlf            the same, the POSIX console's LF line ends as CR LF (the
#                   check's report ends its lines as Windows' own tools do)
#   help            the POSIX help so, its last line naming README.TXT for the manual
#   as-named        the same, the POSIX run given posix_args; its console with
#                   the POSIX output name read as the Windows one
#   refused         99 and the create message, the files as they were (the
#                   POSIX run is made to refuse too: its output is a folder)
#   interrupted     255, the console up to that moment, no report, the files as they were
#   report=N        the whole console, then the report of N; the files as they were
#   exit=N          status N, the files as they were (the console is not a file)
#   as-plain        as the same run writing every block as it comes (namefit-seam.exe
#                   told the volume's room is unknown), on a fresh volume of its
#                   own, which it fills: console bytes, status and files
#   attributes=HSR  the same, and the output then has exactly these of the
#                   attributes hidden, system, read-only, as attrib shows them
#   kept=MODE       the same, and the output's owner, group and DACL, as
#                   show-security.exe reads them, are the former's as read
#                   before the run; the output's Unix mode is then MODE
#   mode=MODE       the same, and the output's Unix mode is MODE
#   sweep           interrupted, or from the commit on the same (one summary row)
#   killed          ended from outside: 9 (or 0, the run over before), the
#                   console so far, and the former or the new one, nothing
#                   else beside them (one summary row)
# Columns set by set_row: posix_args (the POSIX run's arguments), seam (the
# NAMEFIT_SEAM of namefit-seam.exe; CONSOLE.TXT is the console's file), via
# (batch: from a batch file, through %ERRORLEVEL%; or a helper and its
# arguments before the program, "hold-while.exe|CONTROL.ALT|rw"), where (the
# folder of the case the run starts in), stdout (file, full: /dev/full, or
# gone: a pipe whose reader has quit), windows_setup (a cmd.exe line run in the
# wine copy first), dacl (a DACL in SDDL that show-security.exe sets on the
# wine copy's output through SetSecurityInfo first), call (the sweep's call
# number), volume (fat or small: the case's folder, for each run, a fresh
# volume of that kind, fat_volume.sh), room (on that volume a filler leaves
# this many bytes free).
: "${source_dir:?}" "${fixtures:?}"
names=() programs=() arguments=() expects=() notes=()
posix_args=() seams=() vias=() wheres=() stdouts=() windows_setups=() dacls=() calls=() volumes=() rooms=()
count=0
add() { # NAME PROGRAM "ARG ..." EXPECTATION NOTE FIXTURE...
  local id
  id=$(printf 'W%02d' $count)
  names+=("$1") programs+=("$2") arguments+=("$3") expects+=("$4") notes+=("$5")
  posix_args+=("$3") seams+=("") vias+=("") wheres+=(.) stdouts+=(file) windows_setups+=("") dacls+=("")
  calls+=("") volumes+=("") rooms+=("")
  shift 5
  mkdir -p "$fixtures/$id"
  (cd "$fixtures/$id" && "$@")
  count=$((count + 1))
}
set_row() { # COLUMN VALUE, for the row added last
  local last=$((count - 1))
  case $1 in
    posix_args) posix_args[last]=$2 ;;
    arguments) arguments[last]=$2 ;;
    seam) seams[last]=$2 ;;
    via) vias[last]=$2 ;;
    where) wheres[last]=$2 ;;
    stdout) stdouts[last]=$2 ;;
    windows_setup) windows_setups[last]=$2 ;;
    dacl) dacls[last]=$2 ;;
    call) calls[last]=$2 ;;
    volume) volumes[last]=$2 ;;
    room) rooms[last]=$2 ;;
    *) echo "set_row: no column $1" >&2; exit 1 ;;
  esac
}
open_note="Windows refuses with its own number, POSIX with errno; an open failure shows no number"

# ---- Fixtures of this table only.
dash_h() { sample; mv CONFS.LST ./-h; }
no_former() { cp "$source_dir/examples/CONFS.LST" "$source_dir/examples/CONTROL.DAT" .; }
lower_case() {
  cp "$source_dir/examples/CONFS.LST" confs.lst
  cp "$source_dir/examples/CONTROL.DAT" control.dat
  former
}
blanks() { sample; mv CONFS.LST "MY CONFS.LST"; mkdir "OUT DIR"; }
letters() { sample; mv CONFS.LST "Ünïcødé конфы.lst"; mkdir "Ausgabe-Ordner"; }
# 127 two-byte letters and one more byte: 255 bytes of UTF-8 but 128 UTF-16 units.
long_name=$(printf 'é%.0s' $(seq 127))
long_name_fixture() { sample; mv CONFS.LST "${long_name}a"; }
link_beside() { sample; mv CONTROL.ALT REAL.ALT; ln -s REAL.ALT CONTROL.ALT; }
link_elsewhere() { sample; mkdir OTHER; mv CONTROL.ALT OTHER/REAL.ALT; ln -s OTHER/REAL.ALT CONTROL.ALT; }
link_to_link() { link_beside; mv CONTROL.ALT LINK.ALT; ln -s LINK.ALT CONTROL.ALT; }
linked_folder() { sample; mkdir REALDIR; mv CONTROL.ALT REALDIR/; ln -s REALDIR OUT; }
dangling_beside() { no_former; ln -s REAL.ALT CONTROL.ALT; }
dangling_elsewhere() { no_former; mkdir OTHER; ln -s OTHER/REAL.ALT CONTROL.ALT; }
dangling_chain() { no_former; ln -s LINK.ALT CONTROL.ALT; ln -s REAL.ALT LINK.ALT; }
dangling_nowhere() { no_former; ln -s NODIR/REAL.ALT CONTROL.ALT; }
link_loop() { no_former; ln -s LOOP.ALT CONTROL.ALT; ln -s CONTROL.ALT LOOP.ALT; }
long_named_former() { sample; mv CONTROL.ALT "My Control File.alt"; }
# Folders and names of many characters, the sample in the deepest folder.
letters_of() { printf 'F%.0s' $(seq "$1"); }
folder_185=$(letters_of 185) name_131="$(letters_of 127).ALT"
folder_200=$(letters_of 200) inner="$(letters_of 199)/$(letters_of 150)" name_50="$(letters_of 46).ALT"
in_folder() { mkdir -p "$1" && (cd "$1" && sample); }
private_folder() { sample; chmod 700 .; }
mode_of() { sample; chmod "$1" CONTROL.ALT; }
# A CONTROL.ALT of 1.9 MB: 9,000 conferences of a 200-byte description line.
two_megabytes_out() {
  printf 'MAIN %-195s\r\n' "Main board, a description line of two hundred bytes" > CONFS.LST
  { header 8999; seq 0 8999 | sed 's/$/\r\nMAIN\r/'; } > CONTROL.DAT
  former
}

# The 8.3 name wine gives "My Control File.alt" in the current folder, from dir /x.
short_name() {
  timeout -k 5 60 wine cmd /c dir /x 2> /dev/null | tr -d '\r' |
    sed -n 's/.* \([^ ]*~[^ ]*\) My Control File\.alt$/\1/p'
}

add "sample packet" namefit "CONFS.LST" same "" sample
add "sample packet" namefit-real "CONFS.LST" same "" sample
add "usage screen" namefit "" same "" true
add "--help" namefit "--help" help "its lines end in CR LF; README.TXT is its manual" true
add "--version" namefit "--version" same "" true
add "-h" namefit "-h" help "the Linux programs' options" true
add "-V" namefit "-V" same "" true
add "-- before a description file named -h" namefit "--|-h" same "-- ends the options" dash_h
add "an unknown option" namefit "CONFS.LST|-x" same "refused, 1: nothing on standard output" sample
add "--check: sample packet" namefit "--check|CONFS.LST" crlf "the report's lines end in CR LF" sample
add "-c after the name: sample packet" namefit-real "CONFS.LST|-c" crlf "" sample
add "--check: truncated CONTROL.DAT" namefit "--check|CONFS.LST" same "as a run ends" truncated
add "--check: memory guard, 40-byte lines" namefit-real "--check|CONFS.LST" crlf "where a run stops" \
  forty_byte_lines
add "--check: the 64,081-line limit" namefit "-c|CONFS.LST" crlf "" limit_lines
add "no description file" namefit "MISSING.LST" same "$open_note: 2 and ENOENT (2)" no_descriptions
add "no CONTROL.DAT" namefit "CONFS.LST" same "$open_note: 2 and ENOENT (2)" no_control
add "CONTROL.ALT in a folder that is not there" namefit "CONFS.LST|CONTROL.DAT|NODIR/CONTROL.ALT" same \
  "$open_note: 3 and ENOENT (2)" sample
add "CONTROL.ALT is a folder" namefit "CONFS.LST" same "$open_note: 5 and EISDIR (21)" directory_in_the_way
add "empty description file name" namefit "|CONTROL.DAT" same "an empty argument names no file" sample
add "empty CONTROL.DAT name" namefit "CONFS.LST||CONTROL.ALT" same "an empty argument names no file" sample
add "truncated CONTROL.DAT" namefit "CONFS.LST" same "" truncated
add "truncated CONTROL.DAT" namefit-real "CONFS.LST" same "" truncated
add "bad number" namefit "CONFS.LST" same "" bad_number
add "output over its own input" namefit "CONFS.LST|CONTROL.DAT|CONTROL.DAT" same "" sample
add "read-only CONTROL.ALT" namefit "CONFS.LST" refused \
  "by design: the read-only attribute is refused like a failed create (99, former kept); POSIX as root replaces it" \
  read_only
add "lower-case control.dat and confs.lst" namefit "CONFS.LST" same \
  "names are case-blind on Windows; POSIX finds the one entry that differs in case" lower_case
add "names with blanks" namefit "MY CONFS.LST|CONTROL.DAT|OUT DIR/CONTROL.ALT" same "" blanks
add "non-ASCII names" namefit "Ünïcødé конфы.lst|CONTROL.DAT|Ausgabe-Ordner/Überschrift.ALT" same \
  "UTF-16 on Windows, the same UTF-8 bytes in the messages" letters
add "description file name of 255 UTF-8 bytes" namefit "${long_name}a" same \
  "the most a Linux file name holds (NAME_MAX) counts UTF-8 bytes" long_name_fixture
add "description file name of 256 UTF-8 bytes" namefit "${long_name}ab" same \
  "kept whole, but no such file can be: Linux, and wine on it, refuse the name (99)" long_name_fixture
add "NUL as CONTROL.ALT" namefit "CONFS.LST|CONTROL.DAT|NUL" as-named \
  "by design: POSIX is given /dev/null; the messages name each" sample
set_row posix_args "CONFS.LST|CONTROL.DAT|/dev/null"
add "64,081-line limit" namefit "CONFS.LST" same "" limit_lines
add "memory guard, 40-byte lines" namefit-real "CONFS.LST" same "" forty_byte_lines

# The output a link: the link stays and the file it names is written, as on
# Linux; no other file goes. Wine shows a Unix link as a plain file.
add "CONTROL.ALT a link to a file beside it" namefit "CONFS.LST" same "written through the link, which stays" \
  link_beside
add "CONTROL.ALT a link to a file in another folder" namefit "CONFS.LST" same \
  "the new file is made beside the link's target" link_elsewhere
add "CONTROL.ALT a link to a link" namefit "CONFS.LST" same "both links stay" link_to_link
add "CONTROL.ALT in a linked folder" namefit "CONFS.LST|CONTROL.DAT|OUT/CONTROL.ALT" same "" linked_folder
# A link to a file not there: that file is made, the link stays (before 3.2.0
# wine's run replaced the link with a plain file). Wine shows such a link to
# no call but one that creates.
add "CONTROL.ALT a link to a file not there" namefit "CONFS.LST" same "the file it names made, the link kept" \
  dangling_beside
add "CONTROL.ALT a link to a file not there in another folder" namefit-real "CONFS.LST" same "" dangling_elsewhere
add "CONTROL.ALT a link to a link to a file not there" namefit "CONFS.LST" same "both links stay" dangling_chain
add "CONTROL.ALT a link into a folder not there" namefit "CONFS.LST" same "nothing can be made: 99, the link kept" \
  dangling_nowhere
add "CONTROL.ALT a loop of links" namefit "CONFS.LST" same "99, both links kept" link_loop
# What the former is, the new file is: hidden and system, its long name, its case.
add "CONTROL.ALT hidden and system" namefit "CONFS.LST" attributes=HS "attrib +H +S before; the new file keeps both" \
  sample
set_row windows_setup "attrib +H CONTROL.ALT & attrib +S CONTROL.ALT"
add "no former CONTROL.ALT: a plain new file" namefit "CONFS.LST" attributes= \
  "neither hidden (wine hides the unique .namefit- name) nor system" no_former
add "CONTROL.ALT named by its 8.3 name" namefit "CONFS.LST|CONTROL.DAT|SHORT" as-named \
  "My Control File.alt keeps its name; POSIX is given the long name" long_named_former
set_row arguments "CONFS.LST|CONTROL.DAT|$(cd "$fixtures/W$((count - 1))" && short_name)"
set_row posix_args "CONFS.LST|CONTROL.DAT|My Control File.alt"
add "control.alt typed over CONTROL.ALT" namefit "CONFS.LST|CONTROL.DAT|control.alt" same \
  "CONTROL.ALT keeps its letter case" sample
# Its security. Wine shows a DACL made from the Unix mode: the owner's bits, and
# Everyone with the others' (the group's not at all); the new file keeps that
# DACL, and its mode grants no one more. The former's DACL set on it would have
# made a 0640 file 0770; ReplaceFileW under wine, and the plain new file, 0644.
add "CONTROL.ALT 0600" namefit "CONFS.LST" kept=600 "its DACL shows the owner alone: kept, and the mode" \
  mode_of 600
add "CONTROL.ALT 0640" namefit "CONFS.LST" kept=600 \
  "the same DACL; the group, which it does not show, loses its read (not 0770, nor 0644 as before)" mode_of 640
add "CONTROL.ALT 0644" namefit "CONFS.LST" kept=644 "the owner, and Everyone reading" mode_of 644
add "CONTROL.ALT 0664" namefit "CONFS.LST" kept=644 "the same DACL as 0644: the group's write goes" mode_of 664
add "CONTROL.ALT 0666" namefit "CONFS.LST" mode=644 \
  "Everyone's write goes too: the umask (022) takes it from every file wine makes" mode_of 666
add "CONTROL.ALT 0622" namefit "CONFS.LST" mode=600 \
  "Everyone may write, not read: made 0200, not read-only; the owner's read given all the same" mode_of 622
# A DACL set through SetSecurityInfo: wine adds the folder's inheritable ACEs
# (of its mode, here 0700) and makes it the mode, 0770; what shows is kept.
add "a DACL set through SetSecurityInfo" namefit "CONFS.LST" kept=600 \
  "Administrators read and write: wine gives them to owner and group (0770); shown is the owner alone" \
  private_folder
set_row dacl "D:(A;;FA;;;SY)(A;;FRFW;;;BA)"
# Another program holding CONTROL.ALT: a file in use cannot be moved over, so
# the run refuses before converting, whatever that program shares.
add "held open sharing reading and writing" namefit "CONFS.LST" refused \
  "refused before converting: 99, the former kept, nothing left" sample
set_row via "hold-while.exe|CONTROL.ALT|rw"
add "held open sharing everything" namefit "CONFS.LST" refused "the same: a file in use is not replaced" sample
set_row via "hold-while.exe|CONTROL.ALT|rwd"
add "held open sharing nothing" namefit "CONFS.LST" refused "the same" sample
set_row via "hold-while.exe|CONTROL.ALT|-"
# FAT keeps no modes: a new file there is writable from the start, and wine's
# way of making it so (fchmod) is refused. The new file replaces the former all
# the same (before 3.2.0: 99).
check_fat_volumes
if [ -n "$fat_lack" ]; then
  echo "skipped: the FAT volume's Windows rows: $fat_lack"
else
  for program in namefit namefit-real; do
    add "CONTROL.ALT on a FAT volume" "$program" "CONFS.LST" same \
      "fusefat: the new file is writable, and fchmod, wine's way of making it so, is refused" sample
    set_row volume fat
  done
  add "a full FAT volume" namefit "CONFS.LST" as-plain \
    "fusefat takes a little past its free room, then refuses a write with EPERM: 5, a write later" two_megabytes_out
  set_row volume fat
  set_row room $((16384 * 100))
fi
# The new file is written in whole pages, a full buffer's partial last page
# held back for the next write, only while the volume has room to spare:
# 16,385-byte buffer k ends 16,384k + k bytes in, so a room of 16,384k bytes
# would have let the held-back bytes meet the full disk one write later.
check_small_volumes
if [ -n "$small_lack" ]; then
  echo "skipped: the full volume's Windows rows: $small_lack"
else
  add "a full volume, its room ending where buffer 100's last partial page begins" namefit "CONFS.LST" \
    as-plain "101 at buffer 100, as 16,385-byte writes meet it; the former kept, nothing left" two_megabytes_out
  set_row volume small
  set_row room $((16384 * 100))
  add "a full volume, its room ending on a page inside buffer 100" namefit "CONFS.LST" as-plain "the same" \
    two_megabytes_out
  set_row volume small
  set_row room $((16384 * 99 + 8192))
fi
# Long paths: every name goes to Windows as a \\?\ full path.
add "output's full path over 299 units" namefit "CONFS.LST|CONTROL.DAT|$name_131" same \
  "a 185-character folder and a 131-character name" in_folder "$folder_185"
set_row where "$folder_185"
# wine, like Windows without its long-path setting, starts no program in a
# folder of more than 259 units; the names given then make the paths long.
add "names over 255 bytes, full paths over 590 units" namefit \
  "$inner/CONFS.LST|$inner/CONTROL.DAT|$inner/$name_50" same \
  "from a 200-character folder, all three files two folders (199, 150 characters) within it" \
  in_folder "$folder_200/$inner"
set_row where "$folder_200"
# Standard output that takes nothing: the run ends with Windows' number for it.
add "standard output a full device" namefit "CONFS.LST" exit=112 \
  "/dev/full: ERROR_DISK_FULL, 112 (POSIX ENOSPC, 28); the former kept" sample
set_row stdout full
add "standard output a pipe whose reader has quit" namefit "CONFS.LST" exit=233 \
  "wine's ERROR_PIPE_NOT_CONNECTED, 233 (Windows: 232; POSIX EPIPE, 32); the former kept" sample
set_row stdout gone

if [ -n "$realdata" ]; then
  add "real: qbbs-synchronet-vert + fidonet.na" namefit "CONFS.LST" same "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: qbbs-synchronet-vert + fidonet.na" namefit-real "CONFS.LST" same "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "--check, real: qbbs-synchronet-vert + fidonet.na" namefit "--check|CONFS.LST" crlf "" \
    real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "--check, real: icy_board-pcboard + fsxnet.na" namefit-real "--check|CONFS.LST" crlf "" \
    real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
  add "real: icy_board-pcboard + fsxnet.na" namefit "CONFS.LST" same "" \
    real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
  add "real: pyqwk-maximus-benden + fsxnet-2021-10.na" namefit "CONFS.LST" same "" \
    real_packet pyqwk-maximus-benden/CONTROL.DAT fsxnet-echolist/fsxnet-2021-10.na
  add "real: vision3-testbbs-live + fidonet.na" namefit "CONFS.LST" same "" \
    real_packet vision3-testbbs-live/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  add "real: vision3-generated + fidonet.na" namefit "CONFS.LST" same "" \
    real_packet vision3-generated/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
  for synthetic in ANSI_DEMO DEMO1 MULTICNF; do
    add "real: qwknet-synthetic $synthetic + fsxnet.na" namefit "CONFS.LST" same "" \
      real_packet "qwknet-synthetic/$synthetic.CONTROL.DAT" fsxnet-echolist/fsxnet.na
  done
else
  echo "skipped: the real packets' Windows rows: no realdata folder (set REALDATA)"
fi

# From a batch file, as README.TXT shows: cmd.exe splits nothing, the program
# gets the line as typed; the status is what %ERRORLEVEL% says.
add "batch file: quoted name, %ERRORLEVEL%" namefit "MY CONFS.LST" same "" blanks
set_row via batch
add "batch file: bad number, %ERRORLEVEL%" namefit "CONFS.LST" same "" bad_number
set_row via batch

# Through the seam. The console there is WriteConsoleW's, judged as the rule
# says: valid UTF-8 as its characters, every other byte (the FE of ■) as its
# code page 437 character; writeFile#1 is then the first write of CONTROL.ALT.
seam_row() { # NAME SEAM EXPECTATION NOTE FIXTURE...
  add "$1" namefit-seam "CONFS.LST" "$3" "$4" "${@:5}"
  set_row seam "console=CONSOLE.TXT $2"
}
seam_row "console: WriteConsoleW" "" same "the characters of the POSIX bytes: ■ is U+25A0" sample
seam_row "console: non-ASCII name" "" same "its UTF-8 shows as its letters" letters
set_row arguments "Ünïcødé конфы.lst"
set_row posix_args "Ünïcødé конфы.lst"
seam_row "full disk (112) at the first write of CONTROL.ALT" "fail=writeFile#1:112" report=101 \
  "the full-disk rule: 101 and its report, the former kept, nothing left" sample
seam_row "short write of CONTROL.ALT" "short=writeFile#1" report=101 "the same for a write that takes fewer bytes" \
  sample
seam_row "MoveFileExW refused (17)" "fail=moveFileEx#1:17" report=17 \
  "its number as it is: 17 and its report; former kept, nothing left" sample
seam_row "MoveFileExW refused once (5)" "fail=moveFileEx#1:5" same \
  "a file in use for a moment: the move is tried again" sample
# The new file's calls under wine: createFile#5 makes it, deleting itself when
# its handles close, createFile#6 opens the second handle; its
# setFileInformationByHandle calls: #1 gives its owner read and write
# (security.cpp), #2 the former's attributes, #3 unmarks it through the second
# handle, #4 marks it again after a refused move.
seam_row "wine: the owner's read and write refused (5)" "fail=setFileInformationByHandle#1:5" refused \
  "a new file of mode 0000, which deletes itself all the same: 99, nothing left" mode_of 640
seam_row "the second handle refused (5)" "fail=createFile#6:5" refused \
  "99 before converting, the former kept, nothing left" sample
seam_row "the unmark refused (5)" "fail=setFileInformationByHandle#3:5" report=5 \
  "the new file still deletes itself: 5 and its report, the former kept, nothing left" sample
seam_row "a move refused (17), then the mark again (5)" \
  "fail=moveFileEx#1:17 fail=setFileInformationByHandle#4:5" report=17 \
  "the new file is then deleted by name: 17 and its report, the former kept, nothing left" sample
# Windows' way, taken under wine through the seam (windows): the former's DACL
# set as it is and read back. Wine then makes the mode from it, giving the
# group the owner's bits: why wine takes its own way.
seam_row "Windows' way: the former's DACL set" "windows" kept=770 \
  "kept as Windows shows it; the mode wine makes of it is 0770" mode_of 640
seam_row "Windows' way: the DACL refused (5)" "windows fail=setKernelObjectSecurity#1:5" refused \
  "a DACL of its own that cannot be set: 99 before converting, the former kept, nothing left" mode_of 640
seam_row "Windows' way: the DACL refused, the former's only inherited" \
  "windows inherited=getKernelObjectSecurity#1 fail=setKernelObjectSecurity#1:5" mode=644 \
  "the new file has its folder's inheritance, as the former had: the run goes on" mode_of 640
seam_row "Windows' way: the new file refused WRITE_DAC (5)" "windows fail=createFile#5:5" refused \
  "made again without, its DACL cannot be set: 99" mode_of 640
seam_row "the new file refused WRITE_DAC (5)" "fail=createFile#5:5" kept=600 \
  "made again without; wine's way sets no DACL" mode_of 640
seam_row "the former's security unreadable (5)" "fail=getKernelObjectSecurity#1:5" refused \
  "nothing shows what the new file may grant: 99" mode_of 640
seam_row "the former's security not supported (50)" "fail=getKernelObjectSecurity#1:50" mode=644 \
  "a file system that keeps none: the new file as any new file" mode_of 640
# An encrypted former (EFS, which wine has not) is asked to have an encrypted
# successor: none under wine, so it is refused.
seam_row "CONTROL.ALT encrypted" "attributes=getFileInformationByHandle#1:16384" refused \
  "a plain file does not replace an encrypted one: 99 before converting, the former kept" sample
# A name that opens to nothing is probed by a file made by it, deleting
# itself: createFile#3 examines CONTROL.ALT, #4 makes the probe (CREATE_NEW),
# #5 opens it always where CREATE_NEW finds something no other call shows.
seam_row "a file made by the name since it opened to nothing" "fail=createFile#3:2 fail=writeFile#1:112" \
  report=101 "the probe opens that file, keeps it and examines it again: a full disk later, the former kept" sample
seam_row "Ctrl-C with the probe made (no former)" "ctrl=getFinalPathNameByHandle#1:c" interrupted \
  "255; the probe deletes itself, nothing left" no_former
seam_row "killed with the link's target made by the probe" "kill=getFinalPathNameByHandle#1" exit=9 \
  "TerminateProcess: the target deletes itself, the link dangles as before" dangling_beside
seam_row "held open without sharing" "hold=CONTROL.ALT" refused \
  "refused like a failed create: 99, the former kept" sample
seam_row "Ctrl-C while CONFS.LST is read" "ctrl=readFile#1:c" interrupted \
  "255, no report, the former kept, nothing left" sample
seam_row "Ctrl-Break as the new file is made" "ctrl=createFile#5:break" interrupted "the same" sample
seam_row "Ctrl-C while a read waits (a pipe)" "wait=readFile#1 ctrl=readFile#1:c" interrupted \
  "CancelSynchronousIo breaks the read off: 255, the former kept, nothing left" sample
seam_row "Ctrl-C at the flush of CONTROL.ALT" "ctrl=flushFileBuffers#1:c" interrupted \
  "the same: the new file deleted" sample
seam_row "window closed while CONTROL.ALT is written" "ctrl=writeFile#1:close" interrupted \
  "the temporary file removed before the process ends" sample
seam_row "Ctrl-C at MoveFileExW" "ctrl=moveFileEx#1:c" same "from the commit on: as if no Ctrl-C had come" sample
seam_row "Ctrl-C at MoveFileExW (no former)" "ctrl=moveFileEx#1:c" same "the same where no former file exists" \
  no_former

# A Ctrl-C as each of the first calls through the seam begins: before the
# commit 255, the former kept, nothing left, the console so far; from the
# commit on as if none had come.
for n in $(seq 1 "${CTRL_C_CALLS:-50}"); do
  seam_row "Ctrl-C at call $n" "ctrl=any#$n:c" sweep "" sample
  set_row call "$n"
done

# The process ended from outside (TerminateProcess) as each call begins, to
# the last: the former or the new one, and never anything beside them.
for n in $(seq 1 "${KILL_CALLS:-56}"); do
  seam_row "killed at call $n" "kill=any#$n" killed "" sample
  set_row call "$n"
done
