#!/usr/bin/python3
"""Plays a book of the export helper in daisy-player (Debian), a DAISY player we did not
write, under a pseudo-terminal (tmux) with a PulseAudio server of the test's own: the
player must find the book's three pages and sections, start reading the first, and move
to the next page when asked (cursor down, Enter).

Usage: daisy_player_test.py HELPER ASOUND_SHIM     exit 77: a program the test needs is missing
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

helper, shim = sys.argv[1], sys.argv[2]
for program in ("daisy-player", "tmux", "pulseaudio", "pactl"):
    if not shutil.which(program):
        print(f"{program} not installed")
        sys.exit(77)

work = tempfile.mkdtemp(prefix="daisy-player-")
runtime = os.path.join(work, "run")
home = os.path.join(work, "home")
book = os.path.join(work, "book")
for d in (runtime, home, book):
    os.makedirs(d)
os.chmod(runtime, 0o700)
socket = os.path.join(runtime, "pulse.sock")
env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
           PULSE_SERVER="unix:" + socket)

# The ncc names the first page by the book's title, the others by their numbers.
TITLE = "Drei Seiten"
SECTIONS = (TITLE, "Seite 2", "Seite 3")

# Three pages, each long enough (about 20 s) that the player is still reading when looked at.
records = b""
block = 0
for page in (1, 2, 3):
    for n in range(6):
        text = f"Auf Seite {page} steht der Satz Nummer {n + 1}, und er ist mit Absicht etwas länger geraten.".encode()
        records += f"S {block} {page} 0 {len(text)}\n".encode() + text
    block += 1
render = subprocess.run([helper, "--daisy", "--title", TITLE, "--date", "2026-12-13", "--identifier", "test",
                         book], input=records, capture_output=True, timeout=300)
if render.returncode != 0:
    print("the helper failed:", render.stdout.decode())
    sys.exit(1)

pulse = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=20", "--use-pid-file=no",
                          "--load=module-null-sink sink_name=auto_null",
                          f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}"],
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
tmux = ["tmux", "-S", os.path.join(work, "tmux.sock")]
failure = None


def screen():
    return subprocess.run(tmux + ["capture-pane", "-p", "-t", "player"], capture_output=True, text=True).stdout


def playing(text):
    """The item whose row shows the time played beside its length: the one being read.
    (The player writes the times over each other; two clock values after the item's name
    mark the row. The page in parentheses it shows is the last one listed before the item.)"""
    for line in text.splitlines():
        m = re.match(r"\s*(Drei Seiten|Seite \d+)\b(.*)$", line)
        if m and len(re.findall(r"\d\d:-?\d", m.group(2))) >= 2:
            return m.group(1)
    return None


def wait_for(condition, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        text = screen()
        if condition(text):
            return text
        time.sleep(0.3)
    return None


try:
    deadline = time.time() + 30
    while subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode != 0:
        if time.time() > deadline:
            raise RuntimeError("the PulseAudio server did not start")
        time.sleep(0.2)
    cards = os.path.join(work, "cards")
    with open(cards, "w") as f:
        f.write(" 0 [Dummy          ]: Dummy - Dummy\n                      Dummy 1\n")
    command = " ".join([f"{k}='{v}'" for k, v in (("HOME", home), ("XDG_RUNTIME_DIR", runtime),
                                                  ("PULSE_SERVER", env["PULSE_SERVER"]), ("LD_PRELOAD", shim),
                                                  ("PAGEVOX_ASOUND_CARDS", cards))])
    subprocess.run(tmux + ["new-session", "-d", "-s", "player", "-x", "100", "-y", "30",
                           f"env {command} daisy-player '{book}' -n -i -d 0:pulseaudio; sleep 60"], check=True, env=env)
    text = wait_for(lambda t: "Seite 3" in t)
    if not text or "3 pages" not in text or not all(name in text for name in SECTIONS):
        raise RuntimeError("daisy-player did not find three pages and their sections:\n" + screen())
    subprocess.run(tmux + ["send-keys", "-t", "player", "Enter"], check=True)
    if not wait_for(lambda t: playing(t) == TITLE):
        raise RuntimeError("daisy-player did not start reading the first page:\n" + screen())
    subprocess.run(tmux + ["send-keys", "-t", "player", "Down"], check=True)
    time.sleep(0.5)
    subprocess.run(tmux + ["send-keys", "-t", "player", "Enter"], check=True)
    if not wait_for(lambda t: playing(t) == "Seite 2", 30):
        raise RuntimeError("daisy-player did not move to the second page:\n" + screen())
    deadline = time.time() + 20
    while not subprocess.run(["pactl", "list", "short", "sink-inputs"], env=env, capture_output=True,
                             text=True).stdout.strip():
        if time.time() > deadline:
            raise RuntimeError("daisy-player reads, but no sound reaches the sound server")
        time.sleep(0.1)
except Exception as e:  # noqa: BLE001 - every failure is the test's verdict
    failure = str(e)
finally:
    subprocess.run(tmux + ["kill-server"], capture_output=True)
    pulse.terminate()
    pulse.wait(10)
    shutil.rmtree(work, ignore_errors=True)

print(failure or "ok")
sys.exit(1 if failure else 0)
