#!/usr/bin/env bash
# The setup of ./run.sh demo: the program sees a SANE configuration of the pnm backend alone
# and the sample page as PNM in /tmp/input.ppm, which replaces a symlink found there instead
# of writing through it; afterwards the demo's files are gone.
# Usage: demo_setup_test.sh SOURCE_DIR MAKE_SAMPLE_PAGE
set -euo pipefail
src=$1 tool=$2
work=$(mktemp -d)
cleanup() {
  [ "$(readlink /tmp/input.ppm 2>/dev/null)" != "$work/victim" ] || rm -f /tmp/input.ppm
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A build directory whose program records what it sees.
mkdir -p "$work/build/tests/tools"
ln -s "$tool" "$work/build/tests/tools/make_sample_page"
cat >"$work/build/pagevox" <<PROGRAM
#!/bin/sh
echo "\$SANE_CONFIG_DIR" >"$work/conf-dir"
cat "\$SANE_CONFIG_DIR/dll.conf" >"$work/dll.conf"
cp /tmp/input.ppm "$work/page.pnm"
PROGRAM
chmod +x "$work/build/pagevox"

echo untouched >"$work/victim"
rm -f /tmp/input.ppm
ln -s "$work/victim" /tmp/input.ppm

(cd "$src" && . scripts/demo.sh && pagevox_demo "$work/build") || fail "the demo failed"

[ "$(cat "$work/victim")" = untouched ] || fail "the page was written through the symlink"
[ "$(cat "$work/dll.conf")" = pnm ] || fail "dll.conf holds: $(cat "$work/dll.conf")"
[ "$(head -c 15 "$work/page.pnm" | tr '\n' ' ')" = "P5 2480 3508 25" ] || fail "the page is not an A4 300 dpi grey PNM"
[ "$(stat -c %s "$work/page.pnm")" -gt $((2480 * 3508)) ] || fail "the page is truncated"
[ ! -e /tmp/input.ppm ] && [ ! -L /tmp/input.ppm ] || fail "/tmp/input.ppm is left behind"
[ ! -e "$(cat "$work/conf-dir")" ] || fail "the SANE configuration is left behind"
echo "demo setup ok"
