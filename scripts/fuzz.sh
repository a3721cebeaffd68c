#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (tree build-fuzz) and runs every one of them at the
# same time for [seconds] each (default 20). Exits non-zero when any target finds a crash, a hang or a
# leak; the input that did it is left in build-fuzz/fuzz-runs/, the log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
dir=build-fuzz
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.cache/ccache}"
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORL_FUZZ=ON \
    -DQUORL_BUILD_TESTS=OFF -DQUORL_BUILD_BENCH=OFF
fi
cmake --build "$dir" -j"$(nproc)" --target quorl_fuzzers

# Seed inputs beyond fuzz/corpus/<name>: the test fixtures that hold the same kind of input.
declare -A fixtures=(
  [fuzz_vault_document]=tests/fixtures/vault
  [fuzz_secret_json]=tests/fixtures/vault
  [fuzz_filter_list]=tests/fixtures/adblock
  [fuzz_topsites_zip]=tests/fixtures/tranco
  [fuzz_password_csv]=tests/fixtures/import
  [fuzz_bookmark_html]=tests/fixtures/import
)

runs="$dir/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
declare -A pids=()
for src in fuzz/fuzz_*.cpp; do
  name="$(basename "$src" .cpp)"
  work="$dir/fuzz-corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds+=("fuzz/corpus/$name")
  [ -n "${fixtures[$name]:-}" ] && seeds+=("${fixtures[$name]}")
  "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$runs/$name-" "$work" "${seeds[@]}" >"$runs/$name.log" 2>&1 &
  pids[$name]=$!
done

failed=()
for name in $(printf '%s\n' "${!pids[@]}" | sort); do
  if wait "${pids[$name]}"; then
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$runs/$name.log" | grep -o '[0-9]*$' || true)"
    echo "fuzz: $name ok, ${execs:-?} runs in ${seconds}s"
  else
    failed+=("$name")
    echo "fuzz: $name FOUND A FAULT (log: $runs/$name.log)"
    tail -n 40 "$runs/$name.log"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: faults in ${failed[*]}"; exit 1; }
echo "fuzz: no faults found."
