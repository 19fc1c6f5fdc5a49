#!/usr/bin/env bash
# What dosbox at its real-mode default charges for each kind of work the DOS
# programs do, beside what kvm_dos --count-run says it charges (its model of
# dosbox's cycles) and the instructions it counts: CHARGE.COM
# (bench/dos_charges.S) does one kind N times; dosbox's time for it comes
# from its own clock (CLOCK.COM before and after), in cycles (3,000 a
# millisecond), and a run that does nothing is taken off every side. Each
# row's figures are per round.
#
# Usage: bench/dosbox_charges.sh KVM_DOS
set -u
kvm=$(realpath -e "$1") || exit 2
here=$(dirname "$(realpath "$0")")
# shellcheck source=dosbox_session.sh
source "$here/dosbox_session.sh"
require_dosbox "what dosbox charges"
dosbox_scratch
dos_tool "$here/dos_clock.S" "$drive/CLOCK.COM" && dos_tool "$here/dos_charges.S" "$drive/CHARGE.COM" || exit 1
head -c $((16384 * 64)) /dev/zero > "$drive/CHARGE.DAT"

# KIND K N | what it is
rows=(
  "L 0 1|nothing (taken off the others)"
  "L 0 100000|a loop round: dec, jnz"
  "M 0 20000|rep movsd of 0 words, in a round of 5 instructions"
  "M 1 20000|rep movsd of 1 word"
  "M 16 20000|rep movsd of 16 words"
  "M 4096 200|rep movsd of 4,096 words"
  "F 16 20000|rep stosd of 16 words"
  "S 0 20000|repne scasb over 0 bytes"
  "S 1 20000|repne scasb over 1 byte"
  "S 48 20000|repne scasb over 48 bytes"
  "C 48 20000|repe cmpsb over 48 bytes"
  "V 0 2000|int 21h 30h (DOS version), in a round of 4 instructions"
  "R 1 1000|int 21h 3Fh, a read of 1 byte"
  "R 128 1000|int 21h 3Fh, a read of 128 bytes"
  "R 16384 64|int 21h 3Fh, a read of 16,384 bytes, back to back"
  "W 1 1000|int 21h 40h, a write of 1 byte to a file"
  "W 128 1000|int 21h 40h, a write of 128 bytes to a file"
  "W 16384 64|int 21h 40h, a write of 16,384 bytes to a file, back to back"
  "R 128 200 997|int 21h 3Fh, a read of 128 bytes, after 997 loop rounds"
  "R 16384 60 997|int 21h 3Fh, a read of 16,384 bytes, after 997 loop rounds"
  "W 128 200 997|int 21h 40h, a write of 128 bytes, after 997 loop rounds"
  "W 16384 60 997|int 21h 40h, a write of 16,384 bytes, after 997 loop rounds"
  "P 0 2000|a switch to protected mode and back, in 20 instructions"
  "L 0 3000000|a loop round, over 6 M cycles: 36 of the timer's interrupts"
)
{
  echo "@ECHO OFF"
  for ((i = 0; i < ${#rows[@]}; i++)); do
    echo "\\CLOCK.COM > \\OUT\\R$i.A"
    echo "\\CHARGE.COM ${rows[$i]%%|*} > \\OUT\\R$i.TXT"
    echo "\\CLOCK.COM > \\OUT\\R$i.B"
  done
} | sed 's/$/\r/' > "$drive/RUN.BAT"
dosbox_session "$drive" RUN.BAT 120 || exit 1

counted() { # KIND K N [G]: kvm_dos's model of dosbox's cycles, then its instructions
  # shellcheck disable=SC2086 # the row's words
  (cd "$drive" && "$kvm" --count-run CHARGE.COM $1 2>&1 > "$work/kvm.txt" |
    sed -n 's/^run: \([0-9]*\) dosbox cycles$/\1/p; s/^run: \([0-9]*\) instructions$/\1/p' | tac | tr '\n' ' ')
}
echo "| work, a round | dosbox's cycles, measured | kvm_dos's model of them | kvm_dos's instructions |"
echo "|---|---:|---:|---:|"
base_cycles=$(cycles_of "$(elapsed_counts "$drive/OUT/R0.A" "$drive/OUT/R0.B")")
read -r base_model base_count <<< "$(counted "${rows[0]%%|*}")"
for ((i = 1; i < ${#rows[@]}; i++)); do
  read -r _ _ n _ <<< "${rows[$i]%%|*}"
  cycles=$(cycles_of "$(elapsed_counts "$drive/OUT/R$i.A" "$drive/OUT/R$i.B")")
  read -r model count <<< "$(counted "${rows[$i]%%|*}")"
  awk -v what="${rows[$i]#*|}" -v c="$cycles" -v b="$base_cycles" -v m="$model" -v mb="$base_model" \
    -v k="$count" -v kb="$base_count" -v n="$n" \
    'BEGIN { printf "| %s | %.1f | %.1f | %.1f |\n", what, (c - b) / n, (m - mb) / n, (k - kb) / n }'
done
# The last row's rounds beside their instructions: what the timer's interrupts cost.
awk -v c="$cycles" -v b="$base_cycles" -v k="$count" -v kb="$base_count" \
  'BEGIN { ticks = (c - b) / 164776; printf "\nThe timer'"'"'s interrupt: %.0f cycles each.\n", (c - b - (k - kb)) / ticks }'
