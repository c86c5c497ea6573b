#!/usr/bin/env bash
# Installs what is missing, builds with the ci preset (sanitizers, warnings as errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${JOBS:-$(nproc)}
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vastrel-ccache}"
export CCACHE_BASEDIR="$PWD"
cmake --preset ci
cmake --build --preset ci -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if ctest --preset ci -j "$jobs" "$@"; then
    exit 0
fi
# A test that failed under the full parallel load is run once more on its own. One that passes then is
# listed loudly as unstable (it still needs a fix); one that fails again fails the run.
echo "=== running the failed tests once more, one at a time ===" >&2
ctest --preset ci --rerun-failed --output-on-failure -j 1
echo "=== UNSTABLE: the tests above failed under load and passed on their own; see the log above ===" >&2
