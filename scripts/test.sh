#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the unit tests again under ASan + UBSan,
# and every fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --no-sandbox"
jobs="$(nproc)"

# Our sources stay in the repository's format.
find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
scripts/check-hardening.sh build/bin/Quorl build/bin/QuorlLauncher
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900

scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORL_SANITIZE=ON -DQUORL_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit -LE slow --timeout 900

# Every fuzz target for a short while (clang build in build-fuzz).
scripts/fuzz.sh 20
echo "All tests passed."
