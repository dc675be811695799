#!/usr/bin/env bash
# Installs the dependencies, builds the viewer and its tests, and runs every suite:
#   build/       the tests (unit, GL and end-to-end) under a private Xvfb,
#   build-asan/  the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#   build-fuzz/  the libFuzzer targets (clang), each run for a bounded time on its seed corpus.
# Runs as root or as a user, with no display and no terminal. Exits non-zero when any step fails;
# every step runs even when an earlier one failed, and a summary closes the output.
#
#   --busy-cores N   instead: build build/ and run the GL and end-to-end suites N times on two
#                    processors shared with two busy loops (X server included), as a small or
#                    busy machine runs them; the other steps are left out.
# E2E_SLOTS=N runs N end-to-end tests at a time (default: one per five processors, 1 to 3).
set -uo pipefail
exec </dev/null

BUSY_RUNS=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --busy-cores)
      if [[ ! ${2:-} =~ ^[1-9][0-9]*$ ]]; then
        echo "run-tests: --busy-cores needs a number of runs" >&2
        exit 2
      fi
      BUSY_RUNS=$2
      shift 2
      ;;
    *)
      echo "usage: run-tests.sh [--busy-cores N]" >&2
      exit 2
      ;;
  esac
done

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
JOBS=$(nproc 2>/dev/null || echo 2)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FAILED=()
PASSED=()
SKIPPED=()

# Runs one named step and records its failure.
step() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local started=$SECONDS
  if "$@"; then
    echo "=== $name: ok ($((SECONDS - started)) s)"
    PASSED+=("$name")
  else
    echo "=== $name: FAILED ($((SECONDS - started)) s)"
    FAILED+=("$name")
    return 1
  fi
}

# ---- dependencies --------------------------------------------------------------------------
if ! bash "$ROOT/tools/install-deps.sh"; then
  echo "run-tests: installing the dependencies failed" >&2
  exit 1
fi

# ---- private X servers ---------------------------------------------------------------------
XVFB_PIDS=()
XVFB_DIR=$(mktemp -d /tmp/run-tests-xvfb.XXXXXX)
# The end-to-end tests each need a display of their own: on a machine of many processors they
# run E2E_SLOTS at a time, each on an X server of its own (one per five processors, at most 3).
E2E_SLOTS=${E2E_SLOTS:-$((JOBS / 5))}
[[ $E2E_SLOTS =~ ^[0-9]+$ ]] || E2E_SLOTS=1
((E2E_SLOTS < 1)) && E2E_SLOTS=1
((E2E_SLOTS > 3)) && E2E_SLOTS=3
E2E_DISPLAYS=()
PIN=()        # command prefix that binds a process to the busy run's two processors
BUSY_PIDS=()  # the busy loops beside them

# Stops the X server and the busy loops this script started and removes its scratch directory.
cleanup() {
  local p
  for p in "${BUSY_PIDS[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  if [[ -n "$ASAN_BUILD_PID" ]]; then
    kill "$ASAN_BUILD_PID" 2>/dev/null
    wait "$ASAN_BUILD_PID" 2>/dev/null
  fi
  for p in "${XVFB_PIDS[@]}"; do
    if kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null
      wait "$p" 2>/dev/null
    fi
  done
  rm -rf "$XVFB_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts Xvfb on a free display number (it picks one and reports it through -displayfd).
# NOTE: without -noreset the server resets whenever its last client leaves, as it does between
# two tests, and a test that connects during the reset cannot open the display.
# launch_xvfb NAME starts one and sets XVFB_NUMBER to its display number.
launch_xvfb() {
  local name=$1 pid i
  "${PIN[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$XVFB_DIR/$name.display" >"$XVFB_DIR/$name.log" 2>&1 &
  pid=$!
  XVFB_PIDS+=("$pid")
  for ((i = 0; i < 200; i++)); do
    # The number is complete once its line ends.
    if [[ $(tail -c1 "$XVFB_DIR/$name.display" 2>/dev/null | od -An -c | tr -d ' ') == '\n' ]]; then
      XVFB_NUMBER=$(head -n1 "$XVFB_DIR/$name.display")
      echo "run-tests: Xvfb (pid $pid) on display :$XVFB_NUMBER"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  echo "run-tests: Xvfb did not start:" >&2
  cat "$XVFB_DIR/$name.log" >&2
  return 1
}

# The X server of the whole run (DISPLAY), and those of the end-to-end tests' further slots.
start_xvfb() {
  launch_xvfb main || return 1
  export DISPLAY=":$XVFB_NUMBER"
  E2E_DISPLAYS=("$XVFB_NUMBER")
  local slot
  for ((slot = 2; slot <= E2E_SLOTS; slot++)); do
    launch_xvfb "e2e$slot" || break
    E2E_DISPLAYS+=("$XVFB_NUMBER")
  done
  return 0
}

# ---- the main build and its tests ----------------------------------------------------------
build_main() {
  cmake -S "$ROOT" -B "$ROOT/build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$ROOT/build" -j"$JOBS" -- -k
}

# Unit tests need no display: run them without one, so a hidden dependency shows.
unit_tests() {
  env -u DISPLAY ctest --test-dir "$ROOT/build" --output-on-failure --no-tests=error -j"$JOBS" -LE '^(gl|e2e)$'
}

# GL and end-to-end tests share the X server, its input focus and its pointer: one at a time
# (bound to two processors in a busy run).
gl_tests() {
  "${PIN[@]}" ctest --test-dir "$ROOT/build" --output-on-failure -L '^gl$'
}
# With several displays each test takes one that no other test holds (tests/e2e/e2e_common.cpp,
# by a lock file of the display's in E2E_LOCK_DIR). DISPLAY is unset for them: a test that took
# none could not open a display and would fail at once, rather than share another's display.
e2e_tests() {
  if ((${#E2E_DISPLAYS[@]} <= 1)); then
    "${PIN[@]}" ctest --test-dir "$ROOT/build" --output-on-failure --no-tests=error -L '^e2e$'
    return
  fi
  echo "run-tests: ${#E2E_DISPLAYS[@]} end-to-end tests at a time, on displays ${E2E_DISPLAYS[*]/#/:}"
  "${PIN[@]}" env -u DISPLAY E2E_DISPLAYS="${E2E_DISPLAYS[*]/#/:}" E2E_LOCK_DIR="$XVFB_DIR" \
    ctest --test-dir "$ROOT/build" --output-on-failure --no-tests=error -L '^e2e$' -j"${#E2E_DISPLAYS[@]}"
}
# The viewer as users install it: cmake --install, manual pages, the .deb with lintian, and as
# root dpkg -i, the installed viewer started from its desktop entry, dpkg -r.
package_tests() {
  bash "$ROOT/tests/package/package-test.sh" "$ROOT/build"
}

# ---- sanitizers ----------------------------------------------------------------------------
build_asan() {
  cmake -S "$ROOT" -B "$ROOT/build-asan" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVIEWER_SANITIZE=ON -DVIEWER_BENCH=OFF &&
    # The unit tests, and the viewer itself for the leak check of a full run (driven by the
    # end-to-end tests of build/, which need no sanitizers of their own).
    cmake --build "$ROOT/build-asan" -j"$JOBS" --target unit_tests msaaviewer
}

# The sanitizer build runs beside the GL and end-to-end tests, at the lowest priority so that it
# takes only what they leave of the processors (they wait on the X server much of the time);
# its step then waits for it and shows its output.
ASAN_BUILD_PID=""
start_asan_build() {
  (
    renice -n 19 -p "$BASHPID" >/dev/null 2>&1
    build_asan
  ) >"$XVFB_DIR/build-asan.log" 2>&1 &
  ASAN_BUILD_PID=$!
}
finish_asan_build() {
  local rc=0
  if [[ -n "$ASAN_BUILD_PID" ]]; then
    wait "$ASAN_BUILD_PID" || rc=$?
    ASAN_BUILD_PID=""
    cat "$XVFB_DIR/build-asan.log"
  else
    build_asan || rc=$?
  fi
  return $rc
}
asan_unit_tests() {
  env -u DISPLAY \
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS=report_objects=1 \
    ctest --test-dir "$ROOT/build-asan" --output-on-failure --no-tests=error -j"$JOBS" -L '^unit$'
}

# A short full run of the sanitized viewer under the X server: the leak checker must find nothing
# the project allocated. (The test harness itself runs without leak checking.)
asan_leak_check() {
  E2E_SANITIZED_VIEWER="$ROOT/build-asan/msaaviewer" "$ROOT/build/tests/e2e_tests" \
    --gtest_filter='FaultsTest.FullRunUnderTheLeakCheckerLeaksNothingOfItsOwn'
}

# ---- fuzzing -------------------------------------------------------------------------------
# (tools/fuzz-configure holds the configure line that the other fuzz scripts use too.)
build_fuzz() {
  "$ROOT/tools/fuzz-configure" "$ROOT/build-fuzz" &&
    make -C "$ROOT/build-fuzz/fuzz" -j"$JOBS" -k
}

# Runs every fuzz target of build-fuzz/fuzz for FUZZ_SECONDS on its seed corpus. The seeds come
# from fuzz_seed_corpus (which writes DIR/<name>/ for target fuzz_<name>) and from checked-in
# folders fuzz/seeds/<name>/; new inputs go to build-fuzz/corpus/<name>/.
run_fuzz() {
  local fuzz_dir="$ROOT/build-fuzz/fuzz" seeds="$ROOT/build-fuzz/seeds"
  local targets=() t
  while IFS= read -r t; do targets+=("$t"); done < <(
    find "$fuzz_dir" -maxdepth 1 -type f -executable -name 'fuzz_*' ! -name 'fuzz_seed_corpus' | sort)
  if [[ ${#targets[@]} -eq 0 ]]; then
    echo "run-tests: no fuzz target was built"
    return 1
  fi
  local ok=0
  # A small quarantine keeps freed memory from counting as the process's own for long.
  local fuzz_asan=halt_on_error=1:detect_leaks=1:quarantine_size_mb=16
  rm -rf "$seeds"
  mkdir -p "$seeds" "$ROOT/build-fuzz/artifacts"
  if [[ -x "$fuzz_dir/fuzz_seed_corpus" ]]; then
    "$fuzz_dir/fuzz_seed_corpus" "$seeds" || { echo "run-tests: fuzz_seed_corpus failed"; ok=1; }
  fi
  # The targets run side by side, as many at a time as there are processors (each fuzzer uses
  # one), so the step takes FUZZ_SECONDS once per round of JOBS targets.
  local names=() pids=() running=() i done_pid done_status
  local -A status_of=()
  for t in "${targets[@]}"; do
    local name short corpus src
    name=$(basename "$t")
    short=${name#fuzz_}
    corpus="$ROOT/build-fuzz/corpus/$short"
    mkdir -p "$corpus"
    for src in "$seeds/$short" "$ROOT/fuzz/seeds/$short"; do
      [[ -d "$src" ]] && find "$src" -maxdepth 1 -type f -exec cp -f {} "$corpus/" \;
    done
    # Limits: an input fails the run when it takes more than 1 s, asks for one allocation of more
    # than 64 MB, or raises the process's memory more than 128 MB above a clean run of the seeds
    # (measured here, with the same options). The margin holds what a minute of fuzzing adds of
    # its own: the corpus the fuzzer keeps and what the sanitizer's allocator caches for the sizes
    # it has seen (a minute of glTF inputs, whose JSON allocates many sizes, took a clean run of
    # 37 MB to 102 MB, and replaying that corpus four times over stays at 78 MB, so nothing
    # accumulates per input). A picture at the decoder's cap legitimately holds 64 MB of pixels
    # and a copy of them, so the picture target gets that on top.
    local extra_mb=128 malloc_mb=64 clean_mb rss_mb
    if [[ "$short" == picture ]]; then extra_mb=$((128 + 128)); malloc_mb=65; fi
    clean_mb=$(cd "$ROOT/build-fuzz" && env -u DISPLAY ASAN_OPTIONS="$fuzz_asan" \
      timeout --kill-after=10 600 "$t" -runs=0 -print_final_stats=1 "$corpus" 2>&1 |
      sed -n 's/^stat::peak_rss_mb: *//p' | tail -n 1)
    [[ "$clean_mb" =~ ^[0-9]+$ ]] || clean_mb=512
    rss_mb=$((clean_mb + extra_mb))
    echo "run-tests: fuzzing $name for $FUZZ_SECONDS s on $(find "$corpus" -type f | wc -l) inputs" \
      "(clean run ${clean_mb} MB; limits: 1 s, ${malloc_mb} MB per allocation, ${rss_mb} MB in all)"
    # Each target's dictionary, fuzz/dict/NAME.dict, when it has one.
    local dict=()
    [[ -f "$ROOT/fuzz/dict/$short.dict" ]] && dict=(-dict="$ROOT/fuzz/dict/$short.dict")
    names+=("$name")
    (cd "$ROOT/build-fuzz" && env -u DISPLAY \
      ASAN_OPTIONS="$fuzz_asan" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      timeout --kill-after=10 $((FUZZ_SECONDS + 60)) \
      "$t" -max_total_time="$FUZZ_SECONDS" -timeout=1 -malloc_limit_mb="$malloc_mb" -rss_limit_mb="$rss_mb" \
      -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$ROOT/build-fuzz/artifacts/$name-" "$corpus" >"$ROOT/build-fuzz/$name.log" 2>&1) &
    pids+=($!)
    running+=($!)
    if ((${#running[@]} >= JOBS)); then
      wait -n -p done_pid "${running[@]}"
      done_status=$?
      status_of[$done_pid]=$done_status
      for i in "${!running[@]}"; do [[ "${running[$i]}" == "$done_pid" ]] && unset 'running[i]'; done
      running=("${running[@]}")
    fi
  done
  for i in "${!pids[@]}"; do
    if [[ -z "${status_of[${pids[$i]}]:-}" ]]; then
      wait "${pids[$i]}"
      status_of[${pids[$i]}]=$?
    fi
  done
  for i in "${!names[@]}"; do
    name=${names[$i]}
    if ((status_of[${pids[$i]}] != 0)); then
      tail -n 40 "$ROOT/build-fuzz/$name.log"
      echo "run-tests: $name found a fault (input in build-fuzz/artifacts, log build-fuzz/$name.log)"
      ok=1
    else
      echo "run-tests: $name: $(grep -E 'Done [0-9]+ runs' "$ROOT/build-fuzz/$name.log" | tail -n 1)"
    fi
  done
  return $ok
}

# ---- a small, busy machine ----------------------------------------------------------------
# The first two processors this script may use ("a,b"; the one twice when there is only one).
two_cpus() {
  local list part i cpus=()
  list=$(awk '/^Cpus_allowed_list:/ {print $2}' /proc/self/status)
  IFS=',' read -ra parts <<<"$list"
  for part in "${parts[@]}"; do
    if [[ $part == *-* ]]; then
      for ((i = ${part%-*}; i <= ${part#*-} && ${#cpus[@]} < 2; i++)); do cpus+=("$i"); done
    else
      cpus+=("$part")
    fi
  done
  echo "${cpus[0]:-0},${cpus[1]:-${cpus[0]:-0}}"
}

# Build, then the GL and end-to-end suites BUSY_RUNS times on two processors beside two busy loops.
busy_main() {
  local cpus run
  cpus=$(two_cpus)
  PIN=(taskset -c "$cpus")
  E2E_SLOTS=1
  step "build (build/)" build_main
  for run in 1 2; do
    taskset -c "$cpus" sh -c 'while :; do :; done' &
    BUSY_PIDS+=($!)
  done
  echo "run-tests: processors $cpus, busy loops ${BUSY_PIDS[*]}"
  if step "start Xvfb" start_xvfb && [[ -n "${DISPLAY:-}" ]]; then
    for ((run = 1; run <= BUSY_RUNS; run++)); do
      step "GL tests (busy run $run of $BUSY_RUNS)" gl_tests
      step "end-to-end tests (busy run $run of $BUSY_RUNS)" e2e_tests
    done
  fi
  echo
  echo "=== summary (${SECONDS} s, processors $cpus beside two busy loops)"
  for f in "${FAILED[@]}"; do echo "FAILED: $f"; done
  echo "steps: ${#PASSED[@]} passed, ${#FAILED[@]} failed"
  [[ ${#FAILED[@]} -eq 0 ]]
}

# ---- the run -------------------------------------------------------------------------------
# (in a function, so the whole script is read before anything runs)
main() {
  step "build (build/)" build_main
  start_asan_build
  step "unit tests (no display)" unit_tests
  if step "start Xvfb" start_xvfb && [[ -n "${DISPLAY:-}" ]]; then
    step "GL tests" gl_tests
    step "end-to-end tests" e2e_tests
    step "package (install, .deb, desktop entry, manual pages)" package_tests
  else
    SKIPPED+=("GL tests" "end-to-end tests" "package (no X server)")
  fi
  step "build with sanitizers (build-asan/)" finish_asan_build
  step "unit tests under ASan/UBSan/LSan" asan_unit_tests
  if [[ -n "${DISPLAY:-}" && -x "$ROOT/build-asan/msaaviewer" && -x "$ROOT/build/tests/e2e_tests" ]]; then
    step "leak check of a full run (build-asan/)" asan_leak_check
  else
    SKIPPED+=("leak check of a full run (no X server or no sanitized viewer)")
  fi
  if [[ -f "$ROOT/fuzz/CMakeLists.txt" ]]; then
    if step "build fuzz targets (build-fuzz/)" build_fuzz; then
      step "fuzzing (${FUZZ_SECONDS} s per target)" run_fuzz
    fi
    step "fuzz coverage of the seed corpus (build-fuzz-cov/)" "$ROOT/tools/fuzz-coverage" --ci
  else
    echo
    echo "=== fuzzing: skipped, no fuzz target exists yet (fuzz/CMakeLists.txt is missing)"
    SKIPPED+=("fuzzing (no fuzz/CMakeLists.txt)")
  fi

  echo
  echo "=== summary (${SECONDS} s)"
  for s in "${SKIPPED[@]}"; do echo "skipped: $s"; done
  for f in "${FAILED[@]}"; do echo "FAILED: $f"; done
  echo "steps: ${#PASSED[@]} passed, ${#FAILED[@]} failed"
  [[ ${#FAILED[@]} -eq 0 ]]
}

if [[ $BUSY_RUNS -gt 0 ]]; then
  busy_main
else
  main
fi
exit $?
