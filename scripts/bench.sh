#!/usr/bin/env bash
# Builds and runs every benchmark; each prints its "BENCH ..." summary lines.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
for b in build/bench/bench_*; do
  [ -x "$b" ] || continue
  if [ $# -gt 0 ] && [[ "$b" != *"$1"* ]]; then continue; fi
  echo "== $b"
  "$b"
done
