# shellcheck shell=bash
# The table of cases the DOS programs run and the POSIX programs' expectations,
# shared by the dosbox/KVM runner and the booted-DOS ones (sourced by each).
#
# What the sourcing script sets first:
#   source_dir  the checkout
#   work        its work folder (tests/fixtures.sh compares through it)
#   fixtures    where each case's folder is made as it starts
# What this file sets (each an array indexed by row, unless said):
#   names programs arguments posix_arguments consoles expects machines notes
#   kvm_options     what kvm_dos is given beside a NAMEFITX row's --xms (a row sets it)
#   count           the number of rows
#   table_machines  the machines whose rows build_case_table made
#   case_copies     the folders each case was copied into
#   posix_status    the POSIX programs' statuses (run_posix_cases)
: "${source_dir:?}" "${work:?}" "${fixtures:?}"

# shellcheck source=../fixtures.sh
source "$source_dir/tests/fixtures.sh"

# ---- Fixtures of this table only.
lf_lines() {
  descriptions
  { printf 'A%s\n' 1 2 3 4 5 6 7 8 9 10; printf '%s\n' 1 0 MAIN 1 GENERAL HELLO; } > CONTROL.DAT
  former
}
# The shapes a word-at-a-time compare can get wrong: names of 1 to 20 bytes
# after lines that differ from them at each compared byte in turn, or are one
# byte short; bytes at the edges of the fold; one-byte lines that end blocks 1
# and 2 (lines 16021 and 16022), then the lines the names match.
matching_shapes() {
  local letters=QRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ
  local edges=('[' '{' '`' '@' $'\xC1' $'\xE1' $'\xDA' $'\xFA' '!0' $'a@[`{z\xC1\xE1')
  local k at name names=()
  {
    for k in 1 4 7 8 13 14 15 20; do # each name has its own first letter
      name=${letters:${#names[@]}:k}
      for ((at = 0; at < k && at < 14; at++)); do printf '%s#%s\r\n' "${name:0:at}" "${name:at+1}"; done
      ((k > 1 && k <= 14)) && printf '%s\r\n' "${name:0:k-1}"
      names+=("$name")
    done
    printf '%s\r\n' '{' '[' '@' '`' $'\xE1' $'\xC1' $'\xFA' $'\xDA' $'\x01' $'\x10' $'A`{@[Z\xE1\xC1 no'
  } > CONFS.LST
  awk -v n="$(wc -l < CONFS.LST)" 'BEGIN { for (i = n; i < 16020; i++) printf "-\r\n"; printf "E\r\nF\r\n" }' \
    >> CONFS.LST
  for name in "${names[@]}" "${edges[@]}"; do
    printf '%s found\r\n' "$(printf '%s' "${name:0:14}" | tr A-Z a-z)"
  done >> CONFS.LST
  names+=("${edges[@]}" e f A NOMATCH)
  {
    header $((${#names[@]} - 1))
    for at in "${!names[@]}"; do printf '%s\r\n' "$at" "${names[$at]}"; done
    printf 'HELLO\r\n'
  } > CONTROL.DAT
  former
}
# Every conference described: the check finds nothing to do.
all_described() { descriptions; { header 1; printf '%s\r\n' 0 main 1 General HELLO; } > CONTROL.DAT; former; }
# 3,500 lines of 40 bytes, echo tags of 4 to 12 letters, and 2,000 names
# at random lines (every fifth changed to match nothing): a list that stops
# short of the memory guard on every DOS here (a bare FreeDOS stops at about
# 3,770), so that the heap keeps too little for the name index where the
# system has nothing beside it, and the index lies beside the heap where it has.
index_at_the_edge() {
  awk 'BEGIN {
    srand(27)
    for (i = 0; i < 3500; i++) {
      tag = ""
      for (n = 4 + int(rand() * 9); n > 0; n--) tag = tag sprintf("%c", 65 + int(rand() * 26))
      tags[i] = tag
      line = sprintf("%s echo %d", tag, i)
      printf "%-40s\r\n", line > "CONFS.LST"
    }
    for (k = 1; k <= 10; k++) printf "A%d\r\n", k > "CONTROL.DAT"
    printf "1999\r\n" > "CONTROL.DAT"
    for (k = 0; k < 2000; k++) {
      name = tags[int(rand() * 3500)]
      if (k % 5 == 4) name = name "Q"
      printf "%d\r\n%s\r\n", k, name > "CONTROL.DAT"
    }
    printf "HELLO\r\n" > "CONTROL.DAT"
  }'
  former
}
# CONTROL.ALT of 1000 entries with a 205-byte description each: about 205 KB,
# more than a 160 KB floppy holds.
big_output() {
  printf 'MAIN %s\r\n' "$(printf '%200s' '' | tr ' ' d)" > CONFS.LST
  { header 999; for i in $(seq 0 999); do printf '%s\r\nMAIN\r\n' "$i"; done; } > CONTROL.DAT
  former
}
# A blank 160 KB FAT12 floppy: boot sector with its parameters, two FATs.
blank_floppy() { # FILE
  head -c 163840 /dev/zero > "$1"
  put() { printf "$2" | dd of="$1" bs=1 seek="$3" conv=notrunc status=none; }
  put "$1" '\xEB\x3C\x90NAMEFIT \x00\x02\x01\x01\x00\x02\x40\x00\x40\x01\xFE\x01\x00\x08\x00\x01\x00' 0
  put "$1" '\x55\xAA' 510
  put "$1" '\xFE\xFF\xFF' 512
  put "$1" '\xFE\xFF\xFF' 1024
}

# ---- The table. A row: name, program, arguments (the command tail DOS gets,
# as typed), console (a file or NUL), expectation, machines, note, fixture.
# posix_arguments: what the POSIX program is given instead, where a row sets it.
# A check (the tail begins with /C or /c) gives the POSIX program --check, and
# its console, whose report ends lines in LF alone there, is compared with each
# line ended in CR LF, as DOS ends them.
#
# Expectations, each judged on every machine that runs the row:
#   same       console bytes, status and every file as the POSIX run's
#   guard      the same, but for the line at which the memory guard stops:
#              computed from the memory this machine leaves the program
#   read-only  where the machine keeps a read-only attribute (kvm_dos plays
#              one): refused like a failed create, 99, the files as they
#              started, the console of the POSIX run with a folder in
#              CONTROL.ALT's place; where it keeps none (dosbox): same
# Machines, the runners that run the row:
#   dosbox     one dosbox session
#   kvm        real mode under KVM, DOS played by kvm_dos
#   boot       every booted DOS session that runs the whole table
#   brief      the booted sessions with a brief table too
names=() programs=() arguments=() posix_arguments=() consoles=() expects=() machines=() notes=() kvm_options=()
count=0
all="dosbox kvm boot"
brief="dosbox kvm boot brief"
table_machines="dosbox kvm boot brief" # the machines of the sourcing runner: rows for none of them are left out
add() { # NAME PROGRAM ARGUMENTS CONSOLE EXPECTATION MACHINES NOTE FIXTURE...; fails for a row left out
  local id wanted="" machine copy
  for machine in $6; do case " $table_machines " in *" $machine "*) wanted=yes ;; esac; done
  [ -n "$wanted" ] || return 1
  id=$(printf 'C%02d' $count)
  names+=("$1") programs+=("$2") arguments+=("$3") posix_arguments+=("$(posix_form "$3")") consoles+=("$4") kvm_options+=("")
  expects+=("$5") machines+=("$6") notes+=("$7")
  shift 7
  mkdir -p "$fixtures/$id"
  (cd "$fixtures/$id" && "$@")
  for copy in "${case_copies[@]}"; do cp -a "$fixtures/$id" "$copy/$id"; done
  count=$((count + 1))
}
# A command tail as the POSIX program takes it: DOS's switch as --check.
posix_form() { # TAIL
  local word form=()
  for word in $1; do
    case $word in /[Cc] | -[Cc]) form+=(--check) ;; *) form+=("$word") ;; esac
  done
  printf '%s' "${form[*]}"
}
is_check() { # ROW
  case " ${posix_arguments[$1]} " in *" --check "*) return 0 ;; esac
  return 1
}
runs_on() { # MACHINE ROW: whether the row runs there
  case " ${machines[$2]} " in *" $1 "*) return 0 ;; esac
  return 1
}

build_case_table() { # MACHINES FOLDER...: the rows those machines run, each copied into every FOLDER
  table_machines=$1
  shift
  case_copies=("$@")
  local guard_note read_only_note tail_note
  guard_note="the line differs by design: the heap is the memory DOS leaves (computed from FREEMEM under"
  guard_note+=" dosbox; set to the POSIX heap's 589,824 bytes under KVM)"
  read_only_note="POSIX as root and dosbox 0.74 (no read-only attribute) replace it; under KVM the host plays"
  read_only_note+=" a read-only attribute, refused like a failed create (status 99, former kept)"
  tail_note="by design: DOS passes at most 126 bytes of the command line, so the third name is OUT;"
  tail_note+=" POSIX is given that"
  add "sample packet" NAMEFIT "CONFS.LST" file same "$brief" "" sample
  add "sample packet" NAMEFITX "CONFS.LST" file same "$brief" "" sample
  add "usage screen" NAMEFIT "" file same "$all" "" true
  add "no description file" NAMEFIT "MISSING.LST" file same "$all" "" no_descriptions
  add "no CONTROL.DAT" NAMEFIT "CONFS.LST" file same "$all" "" no_control
  add "CONTROL.ALT in a folder that is not there" NAMEFIT "CONFS.LST CONTROL.DAT NODIR/CONTROL.ALT" file same \
    "$all" "DOS takes / as a separator too, so both get the same name" sample
  add "CONTROL.ALT is a folder" NAMEFIT "CONFS.LST" file same "$all" \
    "DOS refuses with 5, POSIX with EISDIR (21); an open failure shows no number" directory_in_the_way
  add "truncated CONTROL.DAT" NAMEFIT "CONFS.LST" file same "$all" "" truncated
  add "truncated CONTROL.DAT" NAMEFITX "CONFS.LST" file same "$all" "" truncated
  add "CONTROL.DAT with LF line ends" NAMEFIT "CONFS.LST" file same "$all" "" lf_lines
  add "CONTROL.DAT with LF line ends" NAMEFITX "CONFS.LST" file same "$all" "" lf_lines
  add "bad number" NAMEFIT "CONFS.LST" file same "$all" "" bad_number
  add "output over its own input" NAMEFIT "CONFS.LST CONTROL.DAT CONTROL.DAT" file same "$all" "" sample
  # A disk image made by mtools carries no read-only attribute.
  add "read-only CONTROL.ALT" NAMEFIT "CONFS.LST" file read-only "dosbox kvm" "$read_only_note" read_only
  # Real mode is slow under this KVM: this row alone would take a minute
  # there, and the other NAMEFITX rows prove XMS above 1 MiB.
  add "64,081-line limit" NAMEFITX "CONFS.LST" file same "dosbox boot brief" "" limit_lines
  add "memory guard, 40-byte lines" NAMEFIT "CONFS.LST" file guard "$brief" "$guard_note" forty_byte_lines
  add "the heap's edge, 2,000 names at random places" NAMEFIT "CONFS.LST" file same "$brief" \
    "the name index beside the heap where there is XMS (or a DPMI host's memory), in the heap's rest or the scan where not" \
    index_at_the_edge
  add "the heap's edge, 2,000 names, the index in XMS" NAMEFIT "CONFS.LST" file same "kvm" \
    "the name index above 1 MiB, as XMS gives it, reached in unreal mode" index_at_the_edge &&
    kvm_options[$((count - 1))]="--xms"
  add "console to NUL" NAMEFIT "CONFS.LST" NUL same "$all" "" sample
  add "check: sample packet" NAMEFIT "/C CONFS.LST" file same "$all" "" sample
  add "check: sample packet" NAMEFITX "/C CONFS.LST" file same "$all" "" sample
  add "check, -c after the name" NAMEFIT "CONFS.LST -c" file same "dosbox kvm" "" sample
  add "check: nothing to do" NAMEFIT "/c CONFS.LST" file same "$all" "" all_described
  add "check: truncated CONTROL.DAT" NAMEFIT "/C CONFS.LST" file same "$all" "" truncated
  add "check: memory guard, 40-byte lines" NAMEFIT "/C CONFS.LST" file guard "$brief" "$guard_note" \
    forty_byte_lines
  add "matching shapes" NAMEFIT "CONFS.LST" file same "$all" "" matching_shapes
  add "matching shapes" NAMEFITX "CONFS.LST" file same "$all" "" matching_shapes
  # " CONFS.LST", 100 blanks, " CONTROL.DAT OUT.ALT": the 126th byte is the T
  # of OUT. A booted DOS's shell does not run a line that long.
  add "command tail over 126 bytes" NAMEFIT "CONFS.LST$(printf '%100s' '') CONTROL.DAT OUT.ALT" file same \
    "dosbox kvm" "$tail_note" sample &&
    posix_arguments[$((count - 1))]="CONFS.LST CONTROL.DAT OUT"
  if [ -n "$realdata" ]; then
    # The booted sessions run two packets, each in both programs.
    add "real: qbbs-synchronet-vert + fidonet.na" NAMEFIT "CONFS.LST" file same "$all" "" \
      real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
    add "real: qbbs-synchronet-vert + fidonet.na" NAMEFITX "CONFS.LST" file same "$all" "" \
      real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
    add "real: icy_board-pcboard + fsxnet.na" NAMEFIT "CONFS.LST" file same "$all" "" \
      real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
    add "real: icy_board-pcboard + fsxnet.na" NAMEFITX "CONFS.LST" file same "$all" "" \
      real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
    add "check, real: qbbs-synchronet-vert + fidonet.na" NAMEFIT "/C CONFS.LST" file same "$all" "" \
      real_packet qbbs-synchronet-vert/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
    add "check, real: icy_board-pcboard + fsxnet.na" NAMEFITX "/C CONFS.LST" file same "$all" "" \
      real_packet icy_board-pcboard/CONTROL.DAT fsxnet-echolist/fsxnet.na
    add "real: pyqwk-maximus-benden + fsxnet-2021-10.na" NAMEFIT "CONFS.LST" file same "dosbox kvm" "" \
      real_packet pyqwk-maximus-benden/CONTROL.DAT fsxnet-echolist/fsxnet-2021-10.na
    add "real: pyqwk-maximus-benden as stored, LF only, + fsxnet-2021-10.na" NAMEFIT "CONFS.LST" file same \
      "dosbox kvm" "" real_packet pyqwk-maximus-benden/CONTROL.DAT.LF-as-indexed fsxnet-echolist/fsxnet-2021-10.na
    add "real: vision3-testbbs-live + fidonet.na" NAMEFIT "CONFS.LST" file same "dosbox kvm" "" \
      real_packet vision3-testbbs-live/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
    add "real: vision3-generated + fidonet.na" NAMEFIT "CONFS.LST" file same "dosbox kvm" "" \
      real_packet vision3-generated/CONTROL.DAT vision3-fidonet-echolist/fidonet.na
    for synthetic in ANSI_DEMO DEMO1 MULTICNF; do
      add "real: qwknet-synthetic $synthetic + fsxnet.na" NAMEFIT "CONFS.LST" file same "dosbox kvm" "" \
        real_packet "qwknet-synthetic/$synthetic.CONTROL.DAT" fsxnet-echolist/fsxnet.na
    done
  else
    echo "skipped: the real packets' rows: no ../shared/realdata folder (or set REALDATA)"
  fi
}

# The POSIX programs on their copies of the cases: their console in
# $work/Cnn.posix, their status in posix_status.
run_posix_cases() { # HOST_FOLDER REAL_PROGRAM PROTECTED_PROGRAM
  local i id program console
  posix_status=()
  for ((i = 0; i < count; i++)); do
    id=$(printf 'C%02d' $i)
    program=$2
    [ "${programs[$i]}" = NAMEFITX ] && program=$3
    console=$work/$id.posix
    [ "${consoles[$i]}" = NUL ] && console=/dev/null
    # shellcheck disable=SC2086
    (cd "$1/$id" && exec "$program" ${posix_arguments[$i]} > "$console")
    posix_status+=($?)
    if is_check "$i" && [ "$console" != /dev/null ]; then sed -i 's/\r\{0,1\}$/\r/' "$console"; fi
  done
}

# The console a row expects where it stops with the memory guard: the POSIX
# console with the guard's line for this machine; in a check's report, the
# first line not loaded (its fixture's lines hold no other line number).
guard_console() { # ROW GUARD_LINE OUTPUT
  sed -e "s/loading line: [0-9]*/loading line: $2/" -e "s/line [0-9][0-9]*/line $(($2 + 1))/g" \
    "$work/$(printf 'C%02d' "$1").posix" > "$3"
}

# The paragraphs a .COM keeps for itself (image, BSS, stack), from its ELF.
image_paragraphs_of() { # ELF
  echo $((0x$(nm "$1" | awk '$3 == "__image_paragraphs" { print $1 }')))
}

# The heap NAMEFIT.COM gets from a block of BLOCK paragraphs: it keeps its
# image, and DOS takes one paragraph for the rest's record.
heap_bytes_for() { # BLOCK DOS_DIR
  echo $((($1 - $(image_paragraphs_of "$2/NAMEFIT.elf") - 1) * 16))
}

# The line at which NAMEFIT.COM's memory guard stops 40-byte lines, from the
# size in paragraphs of the block a .COM gets there.
guard_line_for() { # BLOCK DOS_DIR
  local free_memory
  free_memory=$(heap_bytes_for "$1" "$2")
  # Granule 8: two buffers of 16392, four blocks of 64088, then 48 bytes a line;
  # loading stops at the first line after which fewer than 500 bytes are free.
  echo $(((free_memory - 2 * 16392 - 4 * 64088 - 500) / 48 + 1))
}
