#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: CTest (with Xvfb displays for the
# window tests), the front end's unit tests, the ThreadSanitizer build and the fuzzers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
jobs=$(nproc)
status=0

# X displays for the window tests, lent to them by CTest (scripts/displays.sh).
spec=$top/build/displays.json
source "$top/scripts/displays.sh"

if [ -f app/ui/package.json ]; then
  (cd app/ui && npx vitest run) || status=1
fi

(cd build && ctest --output-on-failure -j "$jobs" --timeout 600 --resource-spec-file "$spec") || status=1

# ThreadSanitizer: only the test programs marked for it.
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVO_TSAN=ON
cmake --build build-tsan --target ulvo_tests
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j "$jobs" --timeout 600 --resource-spec-file "$spec") || status=1

# Fuzzers, each for a bounded time, side by side.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULVO_FUZZ=ON
cmake --build build-fuzz --target ulvo_fuzzers
seconds=${ULVO_FUZZ_SECONDS:-60}
pids=()
while read -r fuzzer; do
  [ -n "$fuzzer" ] || continue
  corpus=$(mktemp -d)
  echo "fuzzing $(basename "$fuzzer") for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "$corpus" >"$corpus.log" 2>&1 &
  pids+=("$!:$fuzzer:$corpus.log")
done < build-fuzz/fuzzers.txt
for entry in "${pids[@]}"; do
  pid=${entry%%:*}; rest=${entry#*:}; name=${rest%%:*}; log=${rest#*:}
  if ! wait "$pid"; then
    echo "fuzzer $(basename "$name") found a fault:"; tail -n 60 "$log"; status=1
  else
    echo "fuzzer $(basename "$name"): $(grep -E '^Done|#[0-9]+.*DONE' "$log" | tail -n 1)"
  fi
done

exit $status
