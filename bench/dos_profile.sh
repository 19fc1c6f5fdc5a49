#!/usr/bin/env bash
# Where a DOS program's time goes in dosbox: kvm_dos --count-run --profile
# charges each instruction as dosbox at its real-mode default does (its model
# predicts dosbox's own clock), and the ELF's debug information names the
# source of each: the cycles by function (the innermost, inlined ones
# included) and by source file.
#
# Usage: bench/dos_profile.sh KVM_DOS PROGRAM.COM LIST CONTROL.DAT [FUNCTIONS]
# PROGRAM.elf must lie beside PROGRAM.COM; NAMEFITX.COM is run with XMS.
# FUNCTIONS: how many functions to show (20 unless told). With
# DOS_PROFILE_SHARE=FILE (a source file, such as converter/name_index.cpp),
# only the cycles of code that FILE's functions hold, inlined or not, are
# printed: one number. DOS_ARGUMENTS (such as /C) go before CONFS.LST.
set -u
kvm=$(realpath -e "$1") program=$(realpath -e "$2") list=$(realpath -e "$3") control=$(realpath -e "$4") || exit 2
shown=${5:-20}
elf=${program%.COM}.elf
[ -f "$elf" ] || { echo "dos_profile: no $elf" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$list" "$work/CONFS.LST"
cp "$control" "$work/CONTROL.DAT"
options=()
[ "$(basename "$program")" = NAMEFITX.COM ] && options=(--xms)
read -r -a arguments <<< "${DOS_ARGUMENTS:-}"
(cd "$work" && "$kvm" "${options[@]}" --count-run --profile profile.txt "$program" "${arguments[@]}" CONFS.LST \
  > console.txt 2> run.txt)
status=$?
# A check that finds something to do ends with 250: it ran all the same.
if [ $status -ne 0 ] && { [ $status -ne 250 ] || [ -z "${DOS_ARGUMENTS:-}" ]; }; then
  cat "$work/run.txt" >&2
  exit 1
fi

# Each offset's frames, innermost first: "OFFSET CYCLES FUNCTION@FILE ...",
# the files named from the top of the tree.
root=$(realpath "$(dirname "$(realpath "$0")")/..")
while read -r offset cycles; do printf '0x%08x %s\n' $((16#$offset)) "$cycles"; done < "$work/profile.txt" > "$work/cycles.txt"
cut -d' ' -f1 "$work/cycles.txt" | addr2line -a -i -f -C -e "$elf" | awk -v counts="$work/cycles.txt" -v root="$root/" '
  BEGIN { while ((getline line < counts) > 0) { split(line, f, " "); cycles[f[1]] = f[2] } }
  /^0x/ { if (at != "") print at, cycles[at], frames; at = $1; frames = ""; name = ""; next }
  name == "" { name = $0; gsub(/ /, "_", name); next }
  { file = $0; sub(/:[0-9?]+.*$/, "", file); if (index(file, root) == 1) file = substr(file, length(root) + 1)
    frames = frames " " name "@" file; name = "" }
  END { if (at != "") print at, cycles[at], frames }' > "$work/frames.txt"

if [ -n "${DOS_PROFILE_SHARE:-}" ]; then
  awk -v share="@$DOS_PROFILE_SHARE" '{ for (i = 3; i <= NF; i++) if (substr($i, length($i) - length(share) + 1) == share) { total += $2; break } }
    END { print total + 0 }' \
    "$work/frames.txt"
  exit 0
fi
total=$(sed -n 's/^run: \([0-9]*\) dosbox cycles$/\1/p' "$work/run.txt")
echo "$(basename "$program"): $total cycles in dosbox by kvm_dos's model"
echo
echo "| function (innermost) | cycles | share |"
echo "|---|---:|---:|"
awk '{ name = $3; sub(/@.*/, "", name); c[name] += $2 } END { for (n in c) print c[n], n }' "$work/frames.txt" |
  sort -rn | head -n "$shown" | awk -v t="$total" '{ n = $2; gsub(/_/, " ", n); printf "| %s | %d | %.1f%% |\n", n, $1, 100 * $1 / t }'
echo
echo "| source file (innermost) | cycles | share |"
echo "|---|---:|---:|"
awk '{ file = $3; sub(/.*@/, "", file); c[file] += $2 } END { for (f in c) print c[f], f }' "$work/frames.txt" |
  sort -rn | awk -v t="$total" '{ printf "| %s | %d | %.1f%% |\n", $2, $1, 100 * $1 / t }'
