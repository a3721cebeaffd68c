#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quorl (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ ! -x build/bin/Quorl ]; then
  echo "The build did not produce build/bin/Quorl." >&2
  exit 1
fi
exec build/bin/Quorl "$@"
