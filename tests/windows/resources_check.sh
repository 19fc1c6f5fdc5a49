#!/usr/bin/env bash
# The Windows programs as Windows shows them: their version resource and
# manifest read back under wine through version.dll and the loader's own
# manifest parser (show-resources.exe), and their PE header through objdump.
# The version is the project's (NEWS's newest), the description the
# project's, the copyright LICENSE's line; the manifest asks for no elevation,
# names Windows 7 to 11 and takes long paths; no time stamp in the header, and
# its system and subsystem versions are the Windows the imports need (the
# newest of theirs in imports.txt, which lists each with the Windows that
# brought it), so that an older Windows refuses to start the program.
#
# Usage: resources_check.sh SOURCE_DIR WINDOWS_DIR PREFIX_DIR VERSION DESCRIPTION [REPORT]
# shellcheck source-path=SCRIPTDIR
set -u
source_dir=$(realpath "$1") windows_dir=$(realpath "$2") prefix=$3 version=$4 description=$5 report=${6:-}

work=$(mktemp -d)
trap 'stop_wine_session; rm -rf "$work"' EXIT
# shellcheck source=wine_session.sh
source "$source_dir/tests/windows/wine_session.sh"
start_wine_session "$prefix"
need_programs_to_run "$windows_dir"

failed=0
fail() { echo "$1"; failed=1; }
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v i686-w64-mingw32-objdump) ||
  { echo "the check needs objdump for PE files (binutils-mingw-w64)"; exit 1; }
copyright=$(grep -m 1 '^Copyright ' "$source_dir/LICENSE")
newest=$(sed -n 's/^\([0-9][0-9.]*\) (.*/\1/p' "$source_dir/NEWS" | head -n 1)
[ "$newest" = "$version" ] || fail "NEWS's newest version is $newest, the project's $version"

# Every line the program must show, "name: value"; then what the manifest holds.
expected_lines() { # PROGRAM FILE_DESCRIPTION
  cat << EOF
FILEVERSION: $version.0
PRODUCTVERSION: $version.0
CompanyName: ${copyright#Copyright (c) * }
FileDescription: $2
FileVersion: $version
InternalName: $1
LegalCopyright: $copyright
OriginalFilename: $1.exe
ProductName: NAMEFIT
ProductVersion: $version
activation context: made
EOF
}
# Each import of EXE, "DLL FUNCTION WINDOWS", WINDOWS "unlisted" where imports.txt lacks it.
imports_with_windows() { # EXE
  "$objdump" -p "$1" | awk '/^\tDLL Name: / { dll = $3 } /^\t[0-9a-f]+\t *[0-9]+  [^ ]/ { print dll, $3 }' |
    awk 'NR == FNR { if (!/^#/) windows[$1 " " $2] = $3; next }
      { key = $1 " " $2; print key, (key in windows ? windows[key] : "unlisted") }' \
      "$source_dir/tests/windows/imports.txt" -
}

# The version HEADER (objdump -p) names in its FIELD, as MAJOR.MINOR.
header_version() { # HEADER FIELD
  awk -v major="Major$2Version" -v minor="Minor$2Version" \
    '$1 == major { a = $2 } $1 == minor { b = $2 } END { print a "." b }' <<< "$1"
}

# The header names the Windows the imports need: no older (a missing entry
# point would stop the program), no newer.
check_windows_version() { # PROGRAM EXE HEADER
  local imports unlisted needs by system subsystem
  imports=$(imports_with_windows "$2")
  unlisted=$(awk '$3 == "unlisted" { printf " %s", $2 }' <<< "$imports")
  [ -z "$unlisted" ] || fail "$1.exe imports what tests/windows/imports.txt does not list:$unlisted"
  needs=$(awk '$3 != "unlisted" { print $3 }' <<< "$imports" | sort -V | tail -n 1)
  by=$(awk -v needs="$needs" '$3 == needs { printf " %s", $2 }' <<< "$imports")
  system=$(header_version "$3" OSystem) subsystem=$(header_version "$3" Subsystem)
  [ "$system" = "$needs" ] && [ "$subsystem" = "$needs" ] ||
    fail "$1.exe: the PE header names Windows $system (subsystem $subsystem); its imports need $needs"
  echo "PE header: system version $system, subsystem version $subsystem; of its $(wc -l <<< "$imports")" \
    "imports these need Windows $needs:$by"
}

manifest_needs=('<requestedExecutionLevel level="asInvoker" uiAccess="false"/>'
  '<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>'  # Windows 7
  '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'  # Windows 10 and 11
  '>true</longPathAware>')

{
  echo "Under $(wine_identity), $(basename "$windows_dir"):"
  for program in namefit namefit-real; do
    file_description="NAMEFIT: $description"
    [ "$program" = namefit-real ] && file_description="NAMEFIT, with the real-mode DOS program's memory: $description"
    exe=$windows_dir/$program.exe
    (cd "$windows_dir" && timeout -k 5 60 wine show-resources.exe "$program.exe" 2> /dev/null) | tr -d '\r' \
      > "$work/$program.shown" || fail "$program.exe: show-resources found no version resource or manifest"
    echo
    echo "$program.exe, as Windows reads it:"
    sed '/^manifest:$/,/^<\/assembly>$/d' "$work/$program.shown"
    while IFS= read -r line; do
      grep -qxF -- "$line" "$work/$program.shown" || fail "$program.exe: no line \"$line\""
    done < <(expected_lines "$program" "$file_description")
    for needed in "${manifest_needs[@]}"; do
      grep -qF -- "$needed" "$work/$program.shown" || fail "$program.exe: the manifest lacks $needed"
    done
    echo "manifest: $(grep -c supportedOS "$work/$program.shown") supportedOS, asInvoker, longPathAware true"
    header=$("$objdump" -p "$exe")
    types=$(sed -n 's/^[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' <<< "$header" | tr '\n' ' ')
    [ "$types" = "10 18 " ] || fail "$program.exe: resource types $types, not 10 (version) and 18 (manifest) alone"
    echo "PE header: $(grep -m 1 '^Time/Date' <<< "$header" | tr -s '\t' ' '), $(grep -m 1 '^CheckSum' <<< "$header" |
      tr -s '\t' ' '); resource types $types(hexadecimal: 10 RT_VERSION, 18 RT_MANIFEST)"
    grep -q '^Time/Date.*1970' <<< "$header" || fail "$program.exe carries a time stamp"
    check_windows_version "$program" "$exe" "$header"
  done
} > "$work/summary"
cat "$work/summary"
[ -n "$report" ] && cp "$work/summary" "$report"
exit $failed
