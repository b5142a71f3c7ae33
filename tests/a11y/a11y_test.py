#!/usr/bin/python3
"""The program as a screen reader (Orca) sees it through AT-SPI.

Starts Xvfb on a free display, a private D-Bus session bus and the AT-SPI bus, then the
program with the given engine in its bin/ folder; presses keys with xdotool and reads and
acts on the accessibility tree with the AT-SPI GObject bindings. Every process it starts
runs in one process group, which is killed on the way out, however the test ends.

With --sound-server the program speaks through a private PulseAudio server instead, which
the test kills and starts again while the program speaks, and whose null sink it records.

Usage: a11y_test.py --program BUILD/pagevox --engine ENGINE.so [--sound-server]
"""

import argparse
import array
import math
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

WINDOW = "Velbrooks Scans Vorlesen"
LOG = "Protokoll"
VIEW = "Leseansicht"
NO_TEXT = ("Noch kein Text. Legen Sie eine Seite auf und drücken Sie STRG + N, oder öffnen Sie eine Datei "
           "mit STRG + O.")
WELCOME = [
    "Willkommen zu Velbrooks Scans vorlesen, Version 1.3",
    "Drücken Sie STRG + H um eine Hilfe zu hören.",
]
HELP_FIRST = "Im folgenden werden Ihnen die Tastenkombinationen vorgelesen, um das Programm zu bedienen."
HELP_LAST = "Drücken Sie STRG + Umschalt + B, um die Brailleschrift zu wechseln."
HELP_LINES = 28
CHOSEN = "Der Scanner, Fake Scanner, wird jetzt verwendet."
PAGES = "Gescannte Seitenanzahl: 1"
CANCELLED = "Anwender Abbruch!"
SERVER_ENDED = ("Die Tonausgabe ist nicht erreichbar (Audio-Server beendet). "
                "Die Sprachausgabe versucht es weiter.")
RATE = 22050  # the private server's null sink: mono, 16 bit

STEP_TIMEOUT = 30.0  # seconds for any one thing to appear
RETRY_KEY = 3.0  # seconds after which a command key without effect is pressed again
TOTAL_TIMEOUT = 200.0  # below the ctest time-out, so the clean-up always runs here


class Failure(Exception):
    pass


class ProgramEnded(Failure):
    pass


class Stopped(BaseException):
    """A signal (ctest's time-out, Ctrl+C) ends the test; the clean-up still runs."""


def on_signal(signum, _frame):
    raise Stopped(f"signal {signum}")


class Processes:
    """Children in one process group of their own: the first one leads it."""

    def __init__(self, env, logdir):
        self.env = env
        self.logdir = logdir
        self.group = None
        self.children = []

    def start(self, name, argv, pass_fds=(), env=None):
        log = open(os.path.join(self.logdir, name + ".log"), "wb")
        child = subprocess.Popen(
            argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            pass_fds=pass_fds, process_group=self.group or 0)
        log.close()
        if self.group is None:
            self.group = child.pid
        self.children.append((name, child))
        return child

    def members(self):
        """Live (non-zombie) processes of the group, the children of our children included."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            if fields[0] != "Z" and int(fields[2]) == self.group:
                found.append(int(entry))
        return found

    def stop(self):
        """Ends the whole group: SIGTERM, then SIGKILL for what is left. True when none is left."""
        if self.group is None:
            return True
        for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.group, sig)
            except ProcessLookupError:
                pass
            end = time.monotonic() + grace
            while time.monotonic() < end:
                for _, child in self.children:
                    child.poll()
                if not self.members():
                    return True
                time.sleep(0.05)
        return not self.members()


def read_line(fd, timeout, what):
    """One line from a pipe the child writes, e.g. its display number or bus address."""
    data = b""
    end = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failure(f"no {what} within {timeout:.0f} s")
        chunk = os.read(fd, 256)
        if not chunk:
            raise Failure(f"{what}: the pipe closed early")
        data += chunk
    return data.decode().strip()


class Test:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.deadline = time.monotonic() + TOTAL_TIMEOUT
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        sane = os.path.join(work, "sane")
        for d in (home, runtime, sane):
            os.makedirs(d, mode=0o700)
        # No scanner backends: the engine double scans, and nothing may reach real devices.
        open(os.path.join(sane, "dll.conf"), "w").close()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "AT_SPI", "XDG_", "WAYLAND"))}
        env.pop("DISPLAY", None)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": runtime,
            "SANE_CONFIG_DIR": sane,
            "LC_ALL": "C.UTF-8",
        })
        self.env = env
        self.procs = Processes(env, work)
        self.program = None
        self.pulse = None
        self.events = []
        self.activated = []
        self.GLib = None  # set once the buses are up
        self.Atspi = None

    # -- set-up -----------------------------------------------------------------------------

    def start_display(self):
        r, w = os.pipe()
        try:
            self.procs.start("xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(w,))
            os.close(w)
            w = None
            display = ":" + read_line(r, STEP_TIMEOUT, "display number from Xvfb")
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        self.env["DISPLAY"] = display
        return display

    def start_session_bus(self):
        r, w = os.pipe()
        try:
            self.procs.start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                      f"--print-address={w}"], pass_fds=(w,))
            os.close(w)
            w = None
            address = read_line(r, STEP_TIMEOUT, "session bus address")
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_atspi(self):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Gio, GLib
        self.GLib = GLib
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        session = Gio.DBusConnection.new_for_address_sync(self.env["DBUS_SESSION_BUS_ADDRESS"], flags, None, None)

        def owned(bus, name):
            try:
                reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", GLib.Variant("(s)", (name,)), None,
                                      Gio.DBusCallFlags.NONE, 5000, None)
                return reply.unpack()[0]
            except GLib.Error:
                return False

        # Both are started here and awaited before anyone asks for them, so the buses never
        # start second copies by activation.
        self.procs.start("atspi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        self.wait_until(lambda: owned(session, "org.a11y.Bus"), "the AT-SPI bus launcher")
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                  Gio.DBusCallFlags.NONE, 5000, None)
        a11y = Gio.DBusConnection.new_for_address_sync(reply.unpack()[0], flags, None, None)
        self.procs.start("atspi-registry", ["/usr/libexec/at-spi2-registryd"])
        self.wait_until(lambda: owned(a11y, "org.a11y.atspi.Registry"), "the AT-SPI registry")
        a11y.close_sync(None)
        session.close_sync(None)

        # This process is an AT-SPI client on the same buses from here on.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[key] = self.env[key]
        from gi.repository import Atspi
        self.Atspi = Atspi
        Atspi.set_timeout(10000, -1)
        self.wait_until(lambda: Atspi.get_desktop(0) is not None, "the AT-SPI desktop")

    def start_program(self):
        folder = os.path.join(self.work, "program")
        os.makedirs(os.path.join(folder, "bin"))
        # A copy, not a link: the program finds bin/ beside its resolved file.
        exe = os.path.join(folder, "pagevox")
        shutil.copy2(self.args.program, exe)
        os.symlink(os.path.abspath(self.args.engine), os.path.join(folder, "bin", "libnsocr.so"))
        env = dict(self.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        if self.args.sound_server:
            env.update({"PAGEVOX_AUDIO_SINK": "pulse", "PULSE_SERVER": self.pulse_address()})
        else:
            env.update({"PAGEVOX_AUDIO_SINK": "null", "PAGEVOX_AUDIO_PACE": "0"})
        self.program = self.procs.start("pagevox", [exe], env=env)

    # -- the sound server -------------------------------------------------------------------

    def pulse_address(self):
        return "unix:" + os.path.join(self.work, "pulse", "native")

    def start_pulse(self):
        """A pulseaudio daemon with a null sink, at the same address every time."""
        runtime = os.path.join(self.work, "pulse")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        socket = os.path.join(runtime, "native")
        if os.path.exists(socket):
            os.remove(socket)  # left by a killed server
        env = dict(self.env)
        env.update({"XDG_RUNTIME_DIR": runtime, "PULSE_RUNTIME_PATH": runtime,
                    "PULSE_STATE_PATH": os.path.join(self.work, "pulse-state")})
        env.pop("PULSE_SERVER", None)
        self.pulse = self.procs.start("pulseaudio", [
            "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
            "--system=false", "--log-target=stderr",
            f"--load=module-null-sink sink_name=auto_null rate={RATE} channels=1",
            f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}"], env=env)
        self.wait_until(lambda: os.path.exists(socket), "the sound server's socket")

    def kill_pulse(self):
        """Ends the server as a crash would."""
        self.pulse.kill()
        self.pulse.wait()

    def start_recorder(self, name):
        path = os.path.join(self.work, name + ".raw")
        out = open(path, "wb")
        log = open(os.path.join(self.work, name + ".log"), "wb")
        recorder = subprocess.Popen(
            ["parec", "--device=auto_null.monitor", "--format=s16le", f"--rate={RATE}", "--channels=1",
             "--latency-msec=20", "--raw"], env=dict(self.env, PULSE_SERVER=self.pulse_address()),
            stdin=subprocess.DEVNULL, stdout=out, stderr=log, process_group=self.procs.group)
        out.close()
        log.close()
        self.procs.children.append((name, recorder))
        self.wait_until(lambda: os.path.getsize(path) > 0, "the recorder's first samples")
        return path

    def voiced_seconds(self, path):
        """Seconds of the recording whose 20 ms windows are loud enough to be speech."""
        samples = array.array("h")
        with open(path, "rb") as f:
            data = f.read()
        samples.frombytes(data[:len(data) // 2 * 2])
        window = RATE // 50
        loud = 0
        for start in range(0, len(samples) - window + 1, window):
            part = samples[start:start + window]
            loud += math.sqrt(sum(v * v for v in part) / window) > 500
        return loud * 0.02

    def windows(self):
        """The program's top-level windows as (role, name)."""
        found = []
        for window in self.children(self.application()):
            try:
                found.append((window.get_role_name(), window.get_name()))
            except self.GLib.Error:
                continue
        return found

    # -- helpers ----------------------------------------------------------------------------

    def pump(self):
        context = self.GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait_until(self, condition, what, timeout=STEP_TIMEOUT):
        """Polls the condition (events are delivered meanwhile); its last true value."""
        end = min(time.monotonic() + timeout, self.deadline)
        while True:
            if self.GLib is not None:
                self.pump()
            if self.program is not None and self.program.poll() is not None:
                raise ProgramEnded(f"the program ended (code {self.program.returncode}) while waiting for {what}")
            value = condition()
            if value:
                return value
            if time.monotonic() > end:
                raise Failure(f"timed out waiting for {what}")
            time.sleep(0.05)

    def key(self, keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=self.env, check=True, timeout=STEP_TIMEOUT)

    def command(self, keys, started, what):
        """Presses a command's keys until the command has started. The last sentence of the
        previous command shows in the log while that command is still finishing, and a command
        key pressed then is ignored (the program takes no commands until one has ended), so a
        key without effect is pressed again."""
        end = min(time.monotonic() + STEP_TIMEOUT, self.deadline)
        while True:
            self.key(keys)
            try:
                return self.wait_until(started, what, timeout=RETRY_KEY)
            except ProgramEnded:
                raise
            except Failure:
                if time.monotonic() > end:
                    raise

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "50", text], env=self.env, check=True, timeout=STEP_TIMEOUT)

    def children(self, node):
        if node is None:
            return []
        try:
            # A child may vanish between the count and the fetch: it comes back as None.
            found = (node.get_child_at_index(i) for i in range(node.get_child_count()))
            return [child for child in found if child is not None]
        except self.GLib.Error:
            return []

    def find(self, root, role=None, name=None, depth=12):
        """The first node below root (root included) with the role and name."""
        if root is None:
            return None
        try:
            if (role is None or root.get_role() == role) and (name is None or root.get_name() == name):
                return root
        except self.GLib.Error:
            return None
        if depth == 0:
            return None
        for child in self.children(root):
            hit = self.find(child, role, name, depth - 1)
            if hit is not None:
                return hit
        return None

    def application(self):
        for app in self.children(self.Atspi.get_desktop(0)):
            try:
                if app.get_process_id() == self.program.pid:
                    # Read names, states and children afresh on every call, never from a cache
                    # that this process (which only pumps events while polling) may hold stale.
                    app.set_cache_mask(self.Atspi.Cache.NONE)
                    return app
            except self.GLib.Error:
                continue
        return None

    def has_state(self, node, state):
        try:
            return node.get_state_set().contains(state)
        except self.GLib.Error:
            return False

    def text_of(self, node):
        try:
            count = self.Atspi.Text.get_character_count(node)
            return self.Atspi.Text.get_text(node, 0, count)
        except self.GLib.Error:
            return None

    def log_node(self):
        return self.find(self.application(), self.Atspi.Role.TEXT, LOG)

    def log_lines(self):
        node = self.log_node()
        text = self.text_of(node) if node is not None else None
        return None if text is None else text.split("\n")

    def wait_log(self, predicate, what):
        """Waits until the log view's lines, read through AT-SPI, satisfy the predicate."""
        def matching():
            lines = self.log_lines()
            return lines if lines is not None and predicate(lines) else None
        try:
            return self.wait_until(matching, what)
        except Failure as e:
            raise Failure(f"{e}; the log view's text is {self.log_lines()!r}")

    def dialog(self, title):
        app = self.application()
        for window in self.children(app):
            try:
                if window.get_role() == self.Atspi.Role.DIALOG and window.get_name() == title:
                    return window
            except self.GLib.Error:
                continue
        return None

    def focused(self, node):
        return node is not None and self.has_state(node, self.Atspi.StateType.FOCUSED)

    # -- the checks -------------------------------------------------------------------------

    def check_main_window(self):
        Atspi = self.Atspi
        app = self.wait_until(self.application, "the program in the accessibility tree")
        frame = self.wait_until(lambda: self.find(self.application(), Atspi.Role.FRAME, WINDOW, depth=1),
                                f"the window \"{WINDOW}\"")
        self.wait_until(lambda: self.has_state(frame, Atspi.StateType.ACTIVE), "the main window to be active")
        print(f"ok: application {app.get_name()!r} shows the window {WINDOW!r}")

    def check_log_after_startup(self):
        Atspi = self.Atspi
        log = self.wait_until(self.log_node, f"a text named \"{LOG}\"")
        if "Text" not in log.get_interfaces():
            raise Failure("the log view offers no Text interface")
        states = log.get_state_set()
        if states.contains(Atspi.StateType.EDITABLE) or not states.contains(Atspi.StateType.READ_ONLY):
            raise Failure("the log view is not announced as read-only")
        self.wait_log(lambda lines: lines == WELCOME, "the two welcome lines in the log view")
        self.wait_until(lambda: self.focused(self.log_node()), "the keyboard focus on the log view")
        print("ok: the log view holds the welcome lines and has the focus")

    def check_help_updates_log(self):
        Atspi = self.Atspi
        listener = Atspi.EventListener.new(self.on_text_inserted)
        listener.register("object:text-changed:insert")
        self.pump()
        self.command("ctrl+h", lambda: (self.log_lines() or [])[len(WELCOME):][:1] == [HELP_FIRST],
                     "the first help line")
        lines = self.wait_log(lambda lines: len(lines) >= len(WELCOME) + HELP_LINES
                              and lines[len(WELCOME) + HELP_LINES - 1] == HELP_LAST,
                              "the help lines in the log view")
        if lines[:len(WELCOME)] != WELCOME or lines[len(WELCOME)] != HELP_FIRST:
            raise Failure(f"unexpected log after Ctrl+H: {lines!r}")
        # A screen reader learns of new lines from these events, not by reading the text again.
        self.wait_until(lambda: any(HELP_LAST in text for text in self.events),
                        "a text-changed event carrying the last help line")
        listener.deregister("object:text-changed:insert")
        print(f"ok: Ctrl+H added the help lines, announced by {len(self.events)} text-changed events")

    def on_text_inserted(self, event):
        try:
            if event.source is not None and event.source.get_name() == LOG and isinstance(event.any_data, str):
                self.events.append(event.any_data)
        except self.GLib.Error:
            pass

    def check_reading_view(self):
        """The reading view is a read-only text that never takes the focus; the keys for its print
        size and colours work on a German keyboard, where Shift with plus gives "*", without
        making speech faster."""
        Atspi = self.Atspi
        view = self.wait_until(lambda: self.find(self.application(), Atspi.Role.TEXT, VIEW), f"a text named \"{VIEW}\"")
        states = view.get_state_set()
        if states.contains(Atspi.StateType.EDITABLE) or not states.contains(Atspi.StateType.READ_ONLY):
            raise Failure("the reading view is not announced as read-only")
        if states.contains(Atspi.StateType.FOCUSABLE):
            raise Failure("the reading view is announced as focusable")
        if "Text" not in view.get_interfaces() or self.text_of(view) != NO_TEXT:
            raise Failure(f"the reading view's text is {self.text_of(view)!r}")
        subprocess.run(["setxkbmap", "-layout", "de"], env=self.env, check=True, timeout=STEP_TIMEOUT)
        time.sleep(1.0)  # the program reloads the keymap when the server announces it
        for keys, line in (("ctrl+shift+plus", "Schrift 32."), ("ctrl+shift+KP_Add", "Schrift 36."),
                           ("ctrl+shift+minus", "Schrift 32."), ("ctrl+k", "Weiß auf Schwarz."),
                           ("ctrl+plus", "schneller")):
            start = len(self.log_lines())
            self.command(keys, lambda: (self.log_lines() or [])[start:] == [line], f"\"{line}\" after {keys}")
        if not self.focused(self.log_node()) or self.focused(view):
            raise Failure("the focus left the log view")
        print(f"ok: the read-only text {VIEW!r} takes no focus; Ctrl+Shift+Plus/Minus and Ctrl+K work on a German "
              "keyboard, Ctrl+Plus still makes speech faster, the focus stays on the log view")

    def check_scanner_prompt(self):
        Atspi = self.Atspi
        self.command("ctrl+a", lambda: self.dialog("Scanner"), "the dialog \"Scanner\"")
        self.wait_until(lambda: self.find(self.dialog("Scanner"), Atspi.Role.LABEL, "Nummer"),
                        "the label \"Nummer\" in the scanner dialog")
        entry = self.wait_until(
            lambda: self.find(self.dialog("Scanner"), Atspi.Role.TEXT), "a text field in the scanner dialog")
        if not self.has_state(entry, Atspi.StateType.EDITABLE) or "EditableText" not in entry.get_interfaces():
            raise Failure("the scanner number field is not editable text")
        if entry.get_name() != "Nummer":
            raise Failure(f"the scanner number field is named {entry.get_name()!r}, not by its label \"Nummer\"")
        self.wait_until(lambda: self.focused(self.find(self.dialog("Scanner"), Atspi.Role.TEXT)),
                        "the keyboard focus on the scanner number field")
        self.type_text("0")
        self.wait_until(lambda: self.text_of(self.find(self.dialog("Scanner"), Atspi.Role.TEXT)) == "0",
                        "the typed number in the field")
        self.key("Return")
        self.wait_until(lambda: self.dialog("Scanner") is None, "the scanner dialog to close")
        self.wait_log(lambda lines: lines[-1] == CHOSEN, "the chosen scanner in the log view")
        self.wait_until(lambda: self.focused(self.log_node()), "the focus back on the log view")
        print("ok: the scanner dialog, its label and its focused text field were reachable; 0 and Enter chose")

    def check_wait_dialog_cancel(self):
        Atspi = self.Atspi
        dialog = self.command("ctrl+n", lambda: self.dialog("OCR Erkennung"), "the wait dialog \"OCR Erkennung\"")
        self.wait_log(lambda lines: lines[-1] == PAGES, "the page count in the log view")
        if self.find(dialog, Atspi.Role.LABEL, "Bitte warten...") is None:
            raise Failure("the wait dialog has no label \"Bitte warten...\"")
        bar = self.find(dialog, Atspi.Role.PROGRESS_BAR, "Fortschritt")
        if bar is None or "Value" not in bar.get_interfaces():
            raise Failure("the wait dialog has no progress bar \"Fortschritt\" with a value")
        button = self.wait_until(lambda: self.find(self.dialog("OCR Erkennung"), Atspi.Role.PUSH_BUTTON, "Cancel"),
                                 "the Cancel button in the wait dialog")
        self.wait_until(lambda: self.focused(button), "the keyboard focus on Cancel")
        # The job runs until cancelled: the dialog is still up.
        if self.dialog("OCR Erkennung") is None:
            raise Failure("the wait dialog closed before Cancel")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)  # its successor get_name is not in the bindings
            names = [Atspi.Action.get_action_name(button, i).lower() for i in range(Atspi.Action.get_n_actions(button))]
        index = next((i for i, n in enumerate(names) if n in ("press", "click")), None)
        if index is None:
            raise Failure(f"the Cancel button offers no press action, only {names!r}")
        if not Atspi.Action.do_action(button, index):
            raise Failure("pressing Cancel through AT-SPI failed")
        self.wait_until(lambda: self.dialog("OCR Erkennung") is None, "the wait dialog to close after Cancel")
        self.wait_log(lambda lines: lines[-1] == CANCELLED, f"\"{CANCELLED}\" in the log view")
        self.wait_until(lambda: self.focused(self.log_node()), "the focus back on the log view")
        print(f"ok: the wait dialog and Cancel were reachable; Cancel pressed through AT-SPI, log says {CANCELLED!r}")

    def check_help_survives_a_server_restart(self):
        """Ctrl+H, the server killed in the help and started again a second later, Ctrl+H again:
        the help is heard, nothing is reported and no window opens."""
        listener = self.Atspi.EventListener.new(self.on_window_event)
        listener.register("window:activate")
        self.pump()
        start = len(self.log_lines())
        self.command("ctrl+h", lambda: (self.log_lines() or [])[start:][:1] == [HELP_FIRST], "the first help line")
        time.sleep(1.5)
        self.kill_pulse()
        time.sleep(1.0)
        self.start_pulse()
        recording = self.start_recorder("after-restart")
        start = len(self.log_lines())
        self.command("ctrl+h", lambda: (self.log_lines() or [])[start:][:1] == [HELP_FIRST], "the help again")
        self.wait_until(lambda: self.voiced_seconds(recording) > 3.0, "the help heard after the restart")
        lines = self.log_lines()
        if any(line.startswith("Speak Error: ") for line in lines):
            raise Failure(f"an error line in the log view: {lines!r}")
        others = [w for w in self.windows() if w != ("frame", WINDOW)] + \
            [w for w in self.activated if w != ("frame", WINDOW)]
        if others:
            raise Failure(f"windows other than the main window: {others!r}")
        listener.deregister("window:activate")
        self.key("ctrl+s")
        print("ok: after the server's restart Ctrl+H was heard, with no error line and no other window")

    def on_window_event(self, event):
        try:
            if event.source is not None and event.source.get_process_id() == self.program.pid:
                self.activated.append((event.source.get_role_name(), event.source.get_name()))
        except self.GLib.Error:
            pass

    def check_server_gone_for_good(self):
        """The server killed for good: a command that meets it opens a box that a screen reader
        reaches (name, the German message, its button); with a server back, Ctrl+H is heard."""
        Atspi = self.Atspi
        self.kill_pulse()
        time.sleep(11.0)  # the voice tries for ten seconds
        box = self.command("ctrl+h", lambda: self.message_box(), "a message box")
        label = self.wait_until(lambda: self.find(self.message_box(), Atspi.Role.LABEL, SERVER_ENDED),
                                f"the label \"{SERVER_ENDED}\" in the box")
        button = self.wait_until(lambda: self.find(self.message_box(), Atspi.Role.PUSH_BUTTON, "OK"),
                                 "the box's OK button")
        self.wait_until(lambda: self.focused(button), "the keyboard focus on OK")
        if not box.get_name():
            raise Failure("the box has no name")
        print(f"ok: the box {box.get_role_name()} {box.get_name()!r} says {label.get_name()!r}, OK has the focus")
        self.key("Return")
        self.wait_until(lambda: self.message_box() is None, "the box to close")
        self.start_pulse()
        recording = self.start_recorder("server-back")
        start = len(self.log_lines())
        self.command("ctrl+h", lambda: (self.log_lines() or [])[start:][:1] == [HELP_FIRST], "the help once more")
        self.wait_until(lambda: self.voiced_seconds(recording) > 3.0, "the help heard with the server back")
        self.key("ctrl+s")
        print("ok: with a server back, the next Ctrl+H was heard")

    def message_box(self):
        """A window of the program other than the main window: a box or a dialog."""
        for window in self.children(self.application()):
            try:
                if window.get_role() in (self.Atspi.Role.ALERT, self.Atspi.Role.DIALOG):
                    return window
            except self.GLib.Error:
                continue
        return None

    def check_quit(self):
        try:
            self.command("ctrl+q", lambda: False, "the program to end after Ctrl+Q")
        except ProgramEnded:
            pass
        code = self.program.returncode
        if code != 0:
            raise Failure(f"the program ended with code {code} after Ctrl+Q")
        print("ok: Ctrl+Q ended the program")

    def run(self):
        display = self.start_display()
        self.start_session_bus()
        self.start_atspi()
        print(f"Xvfb on {display}, session bus and AT-SPI bus up")
        if self.args.sound_server:
            self.start_pulse()
        self.start_program()
        self.check_main_window()
        self.check_log_after_startup()
        if self.args.sound_server:
            self.check_help_survives_a_server_restart()
            self.check_server_gone_for_good()
            self.check_quit()
            return
        self.check_help_updates_log()
        self.check_reading_view()
        self.check_scanner_prompt()
        self.check_wait_dialog_cancel()
        self.check_quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--sound-server", action="store_true", help="speak through a private PulseAudio server")
    args = parser.parse_args()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, on_signal)

    work = tempfile.mkdtemp(prefix="pagevox-a11y-")
    test = None
    failed = True
    try:
        test = Test(args, work)
        test.run()
        failed = False
    except (Failure, Stopped, subprocess.SubprocessError, OSError) as e:
        print(f"FAIL: {e}", file=sys.stderr)
    finally:
        # No signal may cut the clean-up short.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        if test is not None:
            if not test.procs.stop():
                print(f"FAIL: processes left over: {test.procs.members()}", file=sys.stderr)
                failed = True
            if failed:
                for name, _ in test.procs.children:
                    path = os.path.join(work, name + ".log")
                    with open(path, errors="replace") as f:
                        output = f.read().strip()
                    if output:
                        print(f"--- {name} output:\n{output[-4000:]}", file=sys.stderr)
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
