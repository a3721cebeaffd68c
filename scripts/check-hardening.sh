#!/usr/bin/env bash
# Fails unless every program named was built hardened: position-independent (ELF type DYN), full
# RELRO (a GNU_RELRO segment and BIND_NOW), the stack protector and fortified library calls; and
# unless every object of our own that went into it (each member of the build's quorl_* libraries and
# the program's own objects) is marked for CET (IBT and shadow stack) in its GNU property note.
#   scripts/check-hardening.sh build/bin/Quorl build/bin/QuorlLauncher
# The programs themselves cannot carry the CET marking on Debian 12: the linker keeps it only when
# every input has it, and the C start files (Scrt1.o, crti.o, crtn.o) do not. Forcing it with
# -z ibt / -z shstk would claim what those files do not do, so the objects are checked instead.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <program>..." >&2; exit 2; }

cet='x86 feature: IBT, SHSTK'

# The CMake build folder a program lies in: the nearest folder above it that holds CMakeCache.txt.
build_folder_of() {
  local dir
  dir="$(cd "$(dirname "$1")" && pwd)"
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir="$(dirname "$dir")"; done
  [ -f "$dir/CMakeCache.txt" ] || return 1
  echo "$dir"
}

# Prints "<object>: no CET marking" for each object (a file, or each member of an archive) whose GNU
# property note lacks the IBT and SHSTK features. Archives are read whole: readelf starts each
# member's part with "File: lib.a(member.o)".
unmarked_objects() {
  local file notes
  for file in "$@"; do
    notes="$(readelf -nW "$file")"
    case "$file" in
      *.a)
        awk -v cet="$cet" '
          /^File: / { if (name != "" && !marked) print name ": no CET marking"; name = substr($0, 7); marked = 0; next }
          index($0, cet) { marked = 1 }
          END { if (name != "" && !marked) print name ": no CET marking" }' <<<"$notes" ;;
      *)
        grep -qF "$cet" <<<"$notes" || echo "$file: no CET marking" ;;
    esac
  done
}

failed=0
declare -A libraries_checked=()
for program in "$@"; do
  problems=()
  # Whole outputs in variables: grep -q on a pipe would cut the writer off and fail under pipefail.
  header="$(readelf -hW "$program")"
  segments="$(readelf -lW "$program")"
  dynamic="$(readelf -dW "$program")"
  symbols="$(nm -D "$program")"
  grep -Eq '^ *Type: +DYN' <<<"$header" || problems+=("not position-independent (ELF type is not DYN)")
  grep -q 'GNU_RELRO' <<<"$segments" || problems+=("no GNU_RELRO segment")
  grep -Eq '\(BIND_NOW\)|\(FLAGS(_1)?\) .*\bNOW\b' <<<"$dynamic" || problems+=("no BIND_NOW")
  grep -q '__stack_chk_fail' <<<"$symbols" || problems+=("no stack protector (__stack_chk_fail)")
  others="$(grep -v '__stack_chk_fail' <<<"$symbols" || true)"
  grep -Eq ' __[a-z0-9_]+_chk(@|$)' <<<"$others" || problems+=("no fortified calls (__*_chk)")

  # Our objects: the program's own, and the libraries of its build folder (each folder once).
  if build="$(build_folder_of "$program")"; then
    mapfile -t own < <(find "$build/CMakeFiles/$(basename "$program").dir" -name '*.o' 2>/dev/null | sort)
    [ ${#own[@]} -gt 0 ] || problems+=("no objects of its own found under $build/CMakeFiles")
    objects=("${own[@]}")
    if [ -z "${libraries_checked[$build]:-}" ]; then
      libraries_checked[$build]=1
      mapfile -t libraries < <(find "$build" -maxdepth 1 -name 'libquorl_*.a' | sort)
      [ ${#libraries[@]} -gt 0 ] || problems+=("no quorl_* libraries found in $build")
      objects+=("${libraries[@]}")
    fi
    while IFS= read -r line; do
      [ -n "$line" ] && problems+=("$line")
    done < <(unmarked_objects "${objects[@]}")
  else
    problems+=("no CMake build folder above it, so its objects cannot be checked")
  fi

  if [ ${#problems[@]} -eq 0 ]; then
    echo "hardening: $program ok"
  else
    failed=1
    for p in "${problems[@]}"; do echo "hardening: $program: $p" >&2; done
  fi
done
exit "$failed"
