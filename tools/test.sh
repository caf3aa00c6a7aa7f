#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the SQLite suite, and the
# same suite against a throwaway PostgreSQL cluster (tools/pgcluster.sh) when the server
# programs are there.
#   tools/test.sh           both engines
#   tools/test.sh --sqlite  the SQLite suite alone
set -euo pipefail
cd "$(dirname "$0")/.."
sqlite_only=0
case "${1:-}" in
  --sqlite) sqlite_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--sqlite]" >&2; exit 2 ;;
esac
bash tools/deps.sh
# A folder of its own: the program that tools/run.sh builds in "build" stays fully optimised, and
# neither command rebuilds what the other built.
BUILD=${TEST_BUILD_DIR:-build-test}
# Tests need neither debug information nor full optimisation; without them the build takes about a
# fifth less compile time, which matters on a two-core CI machine. The benchmarks are built too:
# their small runs are part of the suite, so that a benchmark cannot rot unnoticed.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOTEL_BUILD_TESTS=ON -DHOTEL_BUILD_BENCHMARKS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
tools=$PWD/tools
cd "$BUILD"
ctest_args=(-j"$(nproc)" --output-on-failure --timeout 60)
if [ "$sqlite_only" -eq 0 ]; then
  if bash "$tools/pgcluster.sh" --check; then
    exec bash "$tools/pgcluster.sh" ctest "${ctest_args[@]}"
  fi
  echo "PostgreSQL server programs not found: running the SQLite suite alone."
fi
unset HOTEL_TEST_PG
# the server variants (".pg") would only skip
ctest "${ctest_args[@]}" -E '\.pg$'
