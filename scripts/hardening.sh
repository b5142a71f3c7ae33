#!/usr/bin/env bash
# Hardening steps after the normal build and tests (called by test.sh):
#   asan  - the suites of the parsers, the engine and its worker, the scanner module, the
#           reading model and the export (util, reading, nsocr, sane, export) built with
#           AddressSanitizer + UndefinedBehaviorSanitizer; the window and audio suites (app,
#           documents, e2e, speech) and the script tests run in the normal build (the voice's
#           threads also under ThreadSanitizer)
#   tsan  - the voice and engine suites (speech, nsocr, sane) built with ThreadSanitizer
#   fuzz  - the libFuzzer targets of fuzz/, built by clang, each run briefly from its corpus
# Usage: scripts/hardening.sh [asan] [tsan] [fuzz]   (default: all three)
# Every sanitizer report, from a test or from a process it starts (the recognition worker),
# is written to <build>/sanitizer-logs/; any report fails the step. Suppressions for
# third-party libraries live in sanitize/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${PAGEVOX_JOBS:-2}
fuzz_seconds=${PAGEVOX_FUZZ_SECONDS:-30}
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(asan tsan fuzz)

# The compiler cache, where installed, for the sanitizer trees as for the normal build.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
fi

step_start() { echo "=== hardening: $1"; SECONDS=0; }
step_end() { echo "=== hardening: $1 done in ${SECONDS} s"; }

# Fails (after printing them) when the sanitizers wrote any report into the directory. A
# process can leave an empty log file behind (opened, nothing written): not a report. Nor is a
# log that only says LeakSanitizer could not stop a process's threads to look at them (its
# tracer found a thread on its way out): the leak check did not run there; it is printed.
check_logs() {
  local dir=$1
  local reports=() f
  while IFS= read -r f; do
    if ! grep -qv 'Unable to get registers from thread' "$f"; then
      echo "LeakSanitizer could not check one process (not a report): $f: $(head -c 200 "$f")"
      continue
    fi
    reports+=("$f")
  done < <(find "$dir" -type f -size +0 | sort)
  [ ${#reports[@]} -gt 0 ] || return 0
  echo "Sanitizer reports in $dir:"
  for f in "${reports[@]}"; do
    echo "--- $f"
    cat "$f"
  done
  return 1
}

# Runs ctest in the build dir (arguments select the tests) with sanitizer logs in a fresh
# folder (kept with keep_logs=1); fails on a failed test or any sanitizer report. Suites not
# built in the dir have a placeholder test named <target>_NOT_BUILT: exclude it.
run_ctest() {
  local dir=$1; shift
  [ -n "${keep_logs:-}" ] || rm -rf "$dir/sanitizer-logs"
  mkdir -p "$dir/sanitizer-logs"
  local rc=0
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 1800 "$@" || rc=$?
  check_logs "$dir/sanitizer-logs" || rc=1
  return $rc
}

asan() {
  step_start asan
  local dir=build-asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGEVOX_SANITIZE=address,undefined "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs" --target util_tests reading_tests nsocr_tests sane_tests sane_abi_tests export_tests braille_tests
  local logs=$root/$dir/sanitizer-logs
  local asan_options="halt_on_error=1:fast_unwind_on_malloc=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$logs/asan:suppressions=$root/sanitize/asan.supp"
  export LSAN_OPTIONS="suppressions=$root/sanitize/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan:suppressions=$root/sanitize/ubsan.supp"
  # fast_unwind_on_malloc=0: third-party libraries without frame pointers (SANE's backends)
  # would otherwise cut allocation stacks to one frame, too short to match a suppression.
  # GoogleTest cases only (names Suite.Case); script tests need the normal build. The scanner
  # tests (SANE module and its C ABI) run without leak checking: SANE's test backend can lose
  # its reader thread's buffer when a scan ends, inside a module unloaded before the leak
  # check, which no suppression can name (see sanitize/lsan.supp).
  local rc=0
  # Feeder tests (any suite) scan from SANE's test backend as well.
  local scanner_suites='^(Sane[A-Za-z]*|ScanAbi)[.]|Feeder'
  # The engine's scheduling of pages over its workers (Recognition, ScanRecognition: minutes a
  # test under ASan, nearly all of it in Tesseract) runs under ThreadSanitizer; the worker's own
  # code for recognised and parsed pages runs here through the Documents and EngineAbi tests.
  # Old print is judged against Tesseract's own models, page after page: minutes under ASan, all of
  # it in Tesseract; its letters' own code runs here through ModernLetters.
  # The page limit's test writes and opens two documents of 20000 pages: minutes under ASan, nearly
  # all of it in Qt's PDF writer and poppler; the limit's own check is one comparison.
  local scheduling='^(Recognition|ScanRecognition|OldPrint)[.]|^Documents[.]ThePageLimit'
  ASAN_OPTIONS="$asan_options:detect_leaks=1" run_ctest "$dir" -R '[.]' -E "$scanner_suites|$scheduling|_NOT_BUILT\$" || rc=1
  ASAN_OPTIONS="$asan_options:detect_leaks=0" keep_logs=1 run_ctest "$dir" -R "$scanner_suites" || rc=1
  unset LSAN_OPTIONS UBSAN_OPTIONS
  [ $rc -eq 0 ] || return 1
  step_end asan
}

tsan() {
  step_start tsan
  local dir=build-tsan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGEVOX_SANITIZE=thread "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs" --target speech_tests nsocr_tests sane_tests sane_abi_tests
  local logs=$root/$dir/sanitizer-logs
  # die_after_fork=0: the tests start helper processes (pulseaudio, the worker) from threaded
  # processes; each child execs at once.
  # Suites that draw their large test pages in the test process (page facts, shared pages,
  # documents, transfer codes in documents, the workers' sandbox while a scan is recognised,
  # rulings, table pages, old print and unread ink) set Qt's image work on Qt's own thread pool, whose threading TSan
  # cannot see and reports in ever new places; the engine's threads they use run in the other
  # suites.
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:log_path=$logs/tsan:suppressions=$root/sanitize/tsan.supp" \
    run_ctest "$dir" -R '[.]' -E '(^|/)ServerVoice[.]|^Scans/(PageFacts|SharedPage)[.]|^Documents[.]|^TransferBlocks[.]|^(Rulings|TablePages|OldPrint|UnreadInk)[.]|^DocumentSandbox[.]EveryWorker|_NOT_BUILT$'
  step_end tsan
}

# Runs one fuzz target from its corpus; its summary (or its failure) goes to a report file.
fuzz_one() {
  local dir=$1 t=$2
  # New inputs go to a scratch corpus in the build dir; the seeds in fuzz/corpus stay as
  # they are. A crash leaves its input in the build dir's artifacts folder.
  local scratch=$dir/fuzz-corpus/$t artifacts=$root/$dir/fuzz-artifacts/
  mkdir -p "$scratch" "$artifacts"
  local log=$dir/fuzz-$t.log report=$dir/fuzz-$t.report
  echo "--- $t (${fuzz_seconds} s)" >"$report"
  if ! ASAN_OPTIONS="halt_on_error=1:detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "$dir/fuzz/$t" -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts$t-" "$scratch" "fuzz/corpus/$t" >"$log" 2>&1; then
    tail -n 80 "$log" >>"$report"
    echo "$t failed: the input is in $artifacts" >>"$report"
    return 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" >>"$report" || true
}

fuzz() {
  step_start fuzz
  local dir=build-fuzz
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPAGEVOX_FUZZ=ON -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs" --target pagevox_fuzz
  # The targets run $jobs at a time, each for its fixed time; their reports follow in order.
  local targets=(fuzz_scanner_names fuzz_join_lines fuzz_sentences fuzz_is_number fuzz_frame_decoder
    fuzz_sane_names fuzz_utf8_text fuzz_sane_frames fuzz_settings_file fuzz_letter_head fuzz_epc_payload
    fuzz_page_structure fuzz_epub_reader fuzz_docx_reader fuzz_odt_reader fuzz_html_reader fuzz_rtf_reader
    fuzz_text_reader)
  local t i rc=0 pids=()
  for ((i = 0; i < ${#targets[@]}; i += jobs)); do
    pids=()
    for t in "${targets[@]:i:jobs}"; do
      fuzz_one "$dir" "$t" &
      pids+=($!)
    done
    for t in "${pids[@]}"; do wait "$t" || rc=1; done
  done
  for t in "${targets[@]}"; do cat "$dir/fuzz-$t.report"; done
  [ $rc -eq 0 ] || return 1
  step_end fuzz
}

for s in "${steps[@]}"; do
  case $s in
    asan | tsan | fuzz) "$s" ;;
    *) echo "unknown step: $s" >&2; exit 2 ;;
  esac
done
