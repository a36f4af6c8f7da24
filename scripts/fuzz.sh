#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for SECONDS (default 20),
# starting from its seed corpus in fuzz/corpus/<target>/. Prints the executions each reached;
# fails when any target finds a crash or a sanitizer report, its input left in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (FUZZ_MAX_LEN: longest input, 300 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORBASTEL_FUZZ=ON > /dev/null
cmake --build build-fuzz --parallel "${FUZZ_BUILD_JOBS:-3}" > /dev/null
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(find build-fuzz/fuzz -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sort)
fi
mkdir -p build-fuzz/findings
status=0
for t in "${targets[@]}"; do
  # New inputs go to a working corpus; the seeds in the tree stay as they are.
  work="build-fuzz/corpus/$t"
  mkdir -p "$work"
  log="build-fuzz/$t.log"
  if "build-fuzz/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 -max_len="${FUZZ_MAX_LEN:-300}" \
      -artifact_prefix="build-fuzz/findings/$t-" "$work" "fuzz/corpus/$t" > "$log" 2>&1; then
    result=ok
  else
    result="FINDING (see $log and build-fuzz/findings/)"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  printf '%-24s %12s executions in %s s  %s\n' "$t" "$runs" "$seconds" "$result"
done
exit $status
