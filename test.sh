#!/usr/bin/env bash
# Builds Quillmere and runs every test: the unit tests and the end-to-end tests of the real
# program under Xvfb (warnings as errors), the unit tests again under ASan+UBSan, the
# object and thread tests under TSan, each fuzz target for a short, bounded time, and the
# Debian package, built and checked; and the Windows program, built with mingw-w64 and tested
# under Wine (QM_WINDOWS_TESTS=0 leaves that out).
#
# It ends with the time each stage took, every skipped test with its reason, and
# "N passed, N failed, N skipped". A tool the set-up scripts install that is missing fails
# the tests that need it; only a reason the machine cannot mend (no root, say) skips.
# Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

JOBS=${JOBS:-2}
FUZZ_SECONDS=${FUZZ_SECONDS:-30}
REPORTS=$ROOT/build-reports
rm -rf "$REPORTS"
mkdir -p "$REPORTS"

total_pass=0
total_fail=0
total_skip=0
failed_steps=()
skipped_tests=()

# timed NAME COMMAND...: runs COMMAND and keeps how long it took under NAME, with the time
# since the start at which it ended (a file, so that the lane in the background keeps its own).
timed() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  printf '%-48s %3d:%02d  (ended at %d:%02d)\n' "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)) \
    $((SECONDS / 60)) $((SECONDS % 60)) >>"$REPORTS/times"
  return $status
}

pass_step() { total_pass=$((total_pass + 1)); }
fail_step() { total_fail=$((total_fail + 1)); failed_steps+=("$1"); }
skip_step() { total_skip=$((total_skip + 1)); skipped_tests+=("$1: $2"); }

# count_report REPORT WHAT: adds the counts of a ctest JUnit report to the totals; a run that
# left no report counts as a failure of WHAT.
count_report() {
  local report=$1 what=$2 counts key rest
  if ! counts=$(scripts/ctest-counts "$report"); then
    fail_step "$what (no test report)"
    return
  fi
  while read -r key rest; do
    case $key in
      passed) total_pass=$((total_pass + rest)) ;;
      failed) total_fail=$((total_fail + rest)); [ "$rest" -eq 0 ] || failed_steps+=("$what") ;;
      skipped) total_skip=$((total_skip + rest)) ;;
      skip) skipped_tests+=("$rest") ;;
    esac
  done <<<"$counts"
}

# run_ctest DIR WHAT [CTEST ARGS...]: ctest in a build folder, its counts added to the totals.
run_ctest() {
  local dir=$1 what=$2 report
  shift 2
  report=$REPORTS/$(echo "$what" | tr -c 'a-zA-Z0-9\n' '-').xml
  (cd "$dir" && ctest --output-on-failure --timeout 600 --output-junit "$report" "$@")
  count_report "$report" "$what"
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
    nice -n 10 cmake --build "$dir" -j"$JOBS" --target $TARGETS
  else
    nice -n 10 cmake --build "$dir" -j"$JOBS"
  fi
}

with_display() {
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
}

# Counts the Windows end-to-end run's verdicts (LOG: tests/e2e-win/run.sh's output); a
# skipped script's reason is the SKIP line it printed.
count_win_e2e() {
  local log=$1 name verdict rest reason
  while read -r name verdict rest; do
    case $verdict in
      PASS) pass_step ;;
      FAIL) fail_step "Windows end-to-end test $name" ;;
      SKIP)
        reason=$(sed -n "/^$name  *SKIP /,/^[a-z_]/{s/^ *SKIP: //p}" "$log" | head -n 1)
        skip_step "win-e2e.$name" "${reason:-no reason given}" ;;
    esac
  done < <(grep -E '^[a-z_]+ +(PASS|SKIP|FAIL) \(' "$log")
  grep -qE '^[a-z_]+ +(PASS|SKIP|FAIL) \(' "$log" || fail_step "Windows end-to-end tests (none ran)"
}

timed "set-up (system packages)" ./scripts/setup || { echo "test.sh: scripts/setup failed"; exit 1; }

# The Windows lane: the same sources cross-built with mingw-w64, then the unit tests and the
# end-to-end tests under Wine and Xvfb. It runs beside the Linux steps, so that each fills
# the cores while the other waits on its windows; builds run at a lower priority than tests
# in both, so a test never waits behind a compiler. Its output is shown when it has ended.
windows_lane() {
  export QM_WIN_BUILD=$ROOT/build-win
  if ! timed "Windows build (mingw-w64)" nice -n 10 scripts/build-windows; then
    echo "build failed" >"$REPORTS/windows-build.failed"
    return
  fi
  timed "Windows unit tests under Wine" \
    scripts/build-windows --test -- --output-on-failure -j"$JOBS" --output-junit "$REPORTS/windows-unit.xml"
  timed "Windows end-to-end tests under Wine" tests/e2e-win/run.sh build-win >"$REPORTS/windows-e2e.log" 2>&1
}
windows_pid=""
if [ "${QM_WINDOWS_TESTS:-1}" = 1 ]; then
  echo "== Windows build and tests under Wine, beside the rest (output at the end; now in $REPORTS/windows.log)"
  windows_lane >"$REPORTS/windows.log" 2>&1 &
  windows_pid=$!
fi

# 1. The main build, warnings as errors; unit and tool tests, then the end-to-end tests under
#    Xvfb, one at a time (they share the display).
if timed "main build" build build -DCMAKE_BUILD_TYPE=Release -DQM_WERROR=ON; then
  timed "main tests: unit, tools, docs" run_ctest build "main unit tests" -LE e2e -j"$JOBS"
  timed "main tests: end-to-end under Xvfb" \
    with_display bash -c 'cd build && ctest --output-on-failure --timeout 600 -L e2e --output-junit "$1"' \
    _ "$REPORTS/main-e2e.xml"
  count_report "$REPORTS/main-e2e.xml" "main end-to-end tests"
else
  fail_step "main build"
fi

# 2. Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer.
if timed "ASan+UBSan build" build build-asan -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=address -DQM_GUI=OFF -DQM_BENCH=OFF; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    timed "ASan+UBSan unit tests" run_ctest build-asan "ASan+UBSan unit tests" -L unit -j"$JOBS"
else
  fail_step "asan build"
fi

# 3. Object, thread and engine tests under ThreadSanitizer.
if TARGETS="test_objects test_render" timed "TSan build" \
     build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=thread -DQM_GUI=OFF -DQM_BENCH=OFF; then
  QM_STRESS_SECONDS=30 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    timed "TSan tests" run_ctest build-tsan "TSan tests" -L 'objects|render'
else
  fail_step "tsan build"
fi

# 4. Fuzz targets, each for a bounded time on a seed corpus made from the demo scene.
echo "== fuzz targets, ${FUZZ_SECONDS}s each"
if timed "fuzz targets (build and ${FUZZ_SECONDS}s each)" fuzz/run.sh "$FUZZ_SECONDS"; then
  pass_step
else
  fail_step "fuzz"
fi

# 5. The Debian package, built for /usr and checked unpacked (nothing is installed): its files,
#    dependencies, manual pages, desktop entry and lintian; then its own hack and desktop
#    entry under the real mate-screensaver.
echo "== Debian package"
mkdir -p build-deb
if timed "Debian package build" nice -n 10 ./scripts/package build-deb >build-deb/package.log 2>&1; then
  if timed "Debian package check" tests/install/check_deb.sh build-deb/quillmere_*.deb; then
    pass_step
  else
    fail_step "package check"
  fi
  deb=$(ls build-deb/quillmere_*.deb | head -n 1)
  log=$REPORTS/mate-screensaver.log
  status=0
  QM_DEB=$PWD/$deb timed "package under mate-screensaver" \
    xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" bash tests/e2e/mate_screensaver.sh build >"$log" 2>&1 ||
    status=$?
  cat "$log"
  case $status in
    0) pass_step ;;
    77) skip_step "package under mate-screensaver" "$(sed -n 's/^SKIP: //p' "$log" | head -n 1)" ;;
    *) fail_step "package under mate-screensaver" ;;
  esac
else
  tail -n 40 build-deb/package.log
  fail_step "package build"
fi

# 6. The Windows lane's results, once it has ended.
if [ -n "$windows_pid" ]; then
  echo "== waiting for the Windows lane"
  wait "$windows_pid"
  cat "$REPORTS/windows.log"
  if [ -f "$REPORTS/windows-build.failed" ]; then
    fail_step "Windows build"
  else
    count_report "$REPORTS/windows-unit.xml" "Windows unit tests"
    cat "$REPORTS/windows-e2e.log"
    count_win_e2e "$REPORTS/windows-e2e.log"
  fi
fi

echo
echo "== time per stage (minutes:seconds; the Windows lane runs beside the others)"
cat "$REPORTS/times"
printf '%-48s %3d:%02d\n' "all" $((SECONDS / 60)) $((SECONDS % 60))
if [ ${#skipped_tests[@]} -gt 0 ]; then
  echo "== skipped"
  printf '  %s\n' "${skipped_tests[@]}"
fi
if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "test.sh: failed: ${failed_steps[*]}"
fi
echo "${total_pass} passed, ${total_fail} failed, ${total_skip} skipped"
[ "$total_fail" -eq 0 ]
