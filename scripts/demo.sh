# The demo without a scanner: SANE sees only its pnm backend, whose devices scan the file
# /tmp/input.ppm, and that file holds the German sample page data/demo/sample-page.png.
# Sourced by run.sh; pagevox_demo BUILD_DIR runs the program and returns its exit status.

pagevox_demo() {
  local build=$1
  local tool=$build/tests/tools/make_sample_page
  if [ ! -x "$tool" ]; then
    echo "$tool is missing: the demo needs the build with its tests (BUILD_TESTING=ON)" >&2
    return 1
  fi

  local conf page ino status=0
  conf=$(mktemp -d "${TMPDIR:-/tmp}/pagevox-demo.XXXXXX")
  page=$(mktemp /tmp/pagevox-demo-page.XXXXXX)
  # Also when the demo is interrupted (Ctrl+C ends the program and this shell).
  trap "rm -rf '$conf' '$page'" EXIT
  printf 'pnm\n' >"$conf/dll.conf"

  # /tmp is shared: the page is written to a new private file and then renamed onto
  # /tmp/input.ppm, which replaces whatever has that name (a symlink too) instead of writing
  # through it. -T keeps mv from moving the file into a directory of that name.
  if ! "$tool" --pnm data/demo/sample-page.png "$page" ||
     ! { rm -f /tmp/input.ppm && mv -fT "$page" /tmp/input.ppm; }; then
    echo "Cannot put the sample page into /tmp/input.ppm" >&2
    return 1
  fi
  # On the way out the page goes too, if it is still ours.
  ino=$(stat -c %i /tmp/input.ppm)
  trap "rm -rf '$conf'; [ \"\$(stat -c %i /tmp/input.ppm 2>/dev/null)\" != $ino ] || rm -f /tmp/input.ppm" EXIT

  echo "Demo: Ctrl+A reads out the scanners (SANE's pnm devices); type 0 and Enter, then Ctrl+N."
  SANE_CONFIG_DIR=$conf "$build/pagevox" || status=$?
  return $status
}
