#!/usr/bin/env bash
# A manual check, not part of ./test.sh (it needs Orca, which the tests do not install):
# what Orca 43 says while the program opens a short text-layer PDF and reads it aloud, with
# the reading view on screen. Runs Xvfb, a private session bus and AT-SPI bus, Orca with its
# debug output, and the program (speech to the null sink at real time), presses the keys a
# user presses with xdotool, and prints every "SPEECH OUTPUT" line of Orca's, phase by phase.
# Orca must say nothing of the reading view: neither its text nor its name "Leseansicht";
# the script ends with a failure when it does. The caret moves of the view that Orca was told
# of are listed too, so the output shows that the view did follow the voice. Run it also with
# the build of a commit before the reading view and compare: Orca's lines should be the same.
#
# Needs: orca (Debian 12: apt-get install --no-install-recommends orca), Xvfb, xdotool,
# dbus-daemon, at-spi2-core, python3-gi-cairo.
# Usage: tests/tools/orca_check.sh BUILD_DIR [OUT_DIR]   (Orca's whole log is kept in OUT_DIR)
set -euo pipefail
build=$(cd "$1" && pwd)
out=${2:-$(mktemp -d)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
[ -x "$build/pagevox" ] || { echo "no $build/pagevox" >&2; exit 2; }
command -v orca >/dev/null || { echo "Orca is not installed" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  sleep 1
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own: no settings, no stored reading positions, no user buses.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY DISPLAY
export HOME=$work/home XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share XDG_CACHE_HOME=$work/home/.cache LC_ALL=C.UTF-8
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" "$work/sane"
chmod 700 "$XDG_RUNTIME_DIR"
: >"$work/sane/dll.conf"  # no scanner backends
export SANE_CONFIG_DIR=$work/sane
# Orca finds no speech server and only logs what it would say.
export SPEECHD_ADDRESS=unix_socket:$work/no-speech-dispatcher

SENTENCES=("Der Vermieter erhöht die Miete ab dem ersten Mai." "Bitte prüfen Sie die beiliegende Abrechnung."
  "Rückfragen beantwortet das Büro am Vormittag.")
/usr/bin/python3 - "$HOME/Documents/brief.pdf" "${SENTENCES[@]}" <<'PDF'
import sys, cairo
surface = cairo.PDFSurface(sys.argv[1], 595, 842)
ctx = cairo.Context(surface)
ctx.select_font_face("DejaVu Sans")
ctx.set_font_size(12)
y = 100
for paragraph in (sys.argv[2:4], sys.argv[4:]):
    for sentence in paragraph:
        ctx.move_to(72, y)
        ctx.show_text(sentence)
        y += 16
    y += 24
surface.finish()
PDF

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$out/xvfb.log" &
pids+=($!)
read -r display <"$work/display"
export DISPLAY=:$display
dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
pids+=("$(sed -n 2p "$work/bus")")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/atspi.log" 2>&1 &
pids+=($!)
sleep 2
/usr/libexec/at-spi2-registryd >>"$out/atspi.log" 2>&1 &
pids+=($!)
sleep 2

log=$out/orca-debug.out
orca -u "$work/orca" --debug-file "$log" >"$out/orca.log" 2>&1 &
pids+=($!)
sleep 15  # Orca is up and has said so

# Each phase begins at a time of day, compared with the stamps of Orca's debug lines.
phases=()
mark() { phases+=("$(date +%H:%M:%S.%N | cut -c1-15) $1"); }
key() { xdotool key --clearmodifiers "$@"; }
waitWindow() {  # a top-level window whose name contains $1
  for _ in $(seq 90); do xdotool search --name "$1" >/dev/null 2>&1 && return 0; sleep 1; done
  echo "no window named like \"$1\"" >&2; exit 1
}

mark "the program starts: its welcome"
QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 PAGEVOX_AUDIO_SINK=null \
  PAGEVOX_AUDIO_PACE=1 "$build/pagevox" >"$out/pagevox.log" 2>&1 &
pids+=($!)
waitWindow "Vorlesen"
sleep 12
mark "Ctrl+O: the files listed, the number prompt"
key ctrl+o
waitWindow "Datei"
sleep 2
mark "0 Enter in the prompt: the PDF opened"
xdotool type --delay 100 0
key Return
sleep 15
mark "0 Enter in the log view: the text read aloud, the reading view following"
xdotool type --delay 100 0
key Return
sleep 25
mark "Ctrl+S"
key ctrl+s
sleep 3
mark "Ctrl+Q"
key ctrl+q
sleep 6
kill "${pids[-2]}" 2>/dev/null || true  # Orca writes out its log
sleep 2

# Every line Orca spoke, and every caret move of the reading view it was told of, by phase.
awk -v marks="$(printf '%s\n' "${phases[@]}")" '
  BEGIN { shown = -1; n = split(marks, m, "\n"); for (i = 1; i <= n; i++) { t[i] = substr(m[i], 1, 15); name[i] = substr(m[i], 17) } }
  /SPEECH OUTPUT|EVENT MANAGER: object:text-caret-moved for \[text \| Leseansicht\]/ {
    at = substr($0, 1, 15); p = 0
    for (i = 1; i <= n; i++) if (at >= t[i]) p = i
    if (p != shown) { print "== " (p ? name[p] : "Orca starts"); shown = p }
    sub(/^[0-9:.]* - /, ""); sub(/ in \[application.*\(/, " ("); print "  " $0
  }' "$log"

all=$(grep -o "SPEECH OUTPUT: .*" "$log" || true)
failed=0
for text in Leseansicht "${SENTENCES[@]}"; do
  if grep -qF "${text:0:30}" <<<"$all"; then
    echo "FAIL: Orca said \"${text:0:30}\"" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "ok: Orca said nothing of the reading view"
exit "$failed"
