#!/usr/bin/env bash
# Builds Quillmere and runs every test: the unit tests and the end-to-end tests of the real
# program under Xvfb (warnings as errors), the unit tests again under ASan+UBSan, the
# object and thread tests under TSan, each fuzz target for a short, bounded time, and the
# Debian package, built and checked; and the Windows program, built with mingw-w64 and tested
# under Wine (QM_WINDOWS_TESTS=0 leaves that out).
# Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"

./scripts/setup || { echo "test.sh: scripts/setup failed"; exit 1; }

JOBS=${JOBS:-2}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
total_pass=0
total_fail=0
failed_steps=()

# Adds the counts of a ctest log to the totals; a log without a summary counts as a failure.
count_ctest() {
  local log=$1 what=$2 line failed all
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$line" ]; then
    failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    all=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
    total_pass=$((total_pass + all - failed))
    total_fail=$((total_fail + failed))
    [ "$failed" -eq 0 ] || failed_steps+=("$what")
  elif grep -q 'No tests were found' "$log"; then
    :
  else
    total_fail=$((total_fail + 1))
    failed_steps+=("$what (no summary)")
  fi
}

# Runs ctest with the given arguments in a build folder and adds its counts to the totals.
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure --timeout 600 "$@") 2>&1 | tee "$log"
  count_ctest "$log" "ctest in $dir $*"
  rm -f "$log"
}

# build DIR [cmake options...]; TARGETS (space separated) limits what is built.
build() {
  local dir=$1; shift
  echo "== configure and build $dir"
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"; return 1
  fi
  if [ -n "${TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    cmake --build "$dir" -j"$JOBS" --target $TARGETS
  else
    cmake --build "$dir" -j"$JOBS"
  fi
}

with_display() {
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
  else
    "$@"
  fi
}

# 1. The main build, warnings as errors; unit, tool and end-to-end tests (under Xvfb).
mkdir -p build
if build build -DCMAKE_BUILD_TYPE=Release -DQM_WERROR=ON; then
  with_display_ctest() { with_display bash -c 'cd build && ctest --output-on-failure --timeout 600'; }
  run_logged_ctest() {
    local log; log=$(mktemp)
    with_display_ctest 2>&1 | tee "$log"
    count_ctest "$log" "main tests"
    rm -f "$log"
  }
  run_logged_ctest
else
  total_fail=$((total_fail + 1)); failed_steps+=("main build")
fi

# 2. Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
mkdir -p build-asan
if build build-asan -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=address -DQM_GUI=OFF -DQM_BENCH=OFF; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build-asan -L unit -j2
else
  total_fail=$((total_fail + 1)); failed_steps+=("asan build")
fi

# 3. Object, thread and engine tests under ThreadSanitizer.
mkdir -p build-tsan
if TARGETS="test_objects test_render" build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=thread -DQM_GUI=OFF -DQM_BENCH=OFF; then
  QM_STRESS_SECONDS=30 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest build-tsan -L 'objects|render'
else
  total_fail=$((total_fail + 1)); failed_steps+=("tsan build")
fi

# 4. Fuzz targets, each for a bounded time on a seed corpus made from the demo scene.
if [ -x fuzz/run.sh ]; then
  echo "== fuzz targets, ${FUZZ_SECONDS}s each"
  if fuzz/run.sh "$FUZZ_SECONDS"; then
    total_pass=$((total_pass + 1))
  else
    total_fail=$((total_fail + 1)); failed_steps+=("fuzz")
  fi
fi

# 5. The Debian package, built for /usr and checked unpacked (nothing is installed): its files,
#    dependencies, manual pages, desktop entry and lintian.
echo "== Debian package"
mkdir -p build-deb
if ./scripts/package build-deb >build-deb/package.log 2>&1; then
  if tests/install/check_deb.sh build-deb/quillmere_*.deb; then
    total_pass=$((total_pass + 1))
  else
    total_fail=$((total_fail + 1)); failed_steps+=("package check")
  fi
  # The package's own hack and desktop entry, unpacked, under the real mate-screensaver.
  deb=$(ls build-deb/quillmere_*.deb | head -n 1)
  QM_DEB=$PWD/$deb xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" bash tests/e2e/mate_screensaver.sh build
  case $? in
    0 | 77) total_pass=$((total_pass + 1)) ;;
    *) total_fail=$((total_fail + 1)); failed_steps+=("package under mate-screensaver") ;;
  esac
else
  tail -n 40 build-deb/package.log
  total_fail=$((total_fail + 1)); failed_steps+=("package build")
fi

# 6. Windows: the same sources cross-built with mingw-w64, then the unit tests and the
#    end-to-end tests under Wine and Xvfb.
if [ "${QM_WINDOWS_TESTS:-1}" = 1 ]; then
  echo "== Windows build (mingw-w64) and unit tests under Wine"
  log=$(mktemp)
  QM_WIN_BUILD=$PWD/build-win scripts/build-windows --test -- --output-on-failure -j2 2>&1 | tee "$log"
  count_ctest "$log" "Windows build and unit tests"
  echo "== Windows end-to-end tests under Wine"
  tests/e2e-win/run.sh build-win 2>&1 | tee "$log"
  pass=$(grep -cE '^[a-z_]+ +(PASS|SKIP) \(' "$log")
  fail=$(grep -cE '^[a-z_]+ +FAIL \(' "$log")
  total_pass=$((total_pass + pass))
  total_fail=$((total_fail + fail))
  if [ "$fail" -gt 0 ] || [ "$pass" -eq 0 ]; then failed_steps+=("Windows end-to-end tests"); fi
  rm -f "$log"
fi

if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "test.sh: failed: ${failed_steps[*]}"
fi
echo "${total_pass} passed, ${total_fail} failed"
[ "$total_fail" -eq 0 ]
