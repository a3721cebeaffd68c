#!/usr/bin/env bash
# Fails unless every program named was built hardened: position-independent (ELF type DYN), full
# RELRO (a GNU_RELRO segment and BIND_NOW), the stack protector and fortified library calls.
#   scripts/check-hardening.sh build/bin/Quorl build/bin/QuorlLauncher
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 <program>..." >&2; exit 2; }

failed=0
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
  grep -v '__stack_chk_fail' <<<"$symbols" | grep -Eq ' __[a-z0-9_]+_chk(@|$)' ||
    problems+=("no fortified calls (__*_chk)")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "hardening: $program ok"
  else
    failed=1
    for p in "${problems[@]}"; do echo "hardening: $program: $p" >&2; done
  fi
done
exit "$failed"
