#!/usr/bin/python3
"""Soak run of the terminal: what a day left up costs in log and memory.

Starts korvel-sim with quotes every 100 ms and the demo user holding many cloud accounts (added to
the user centre's store, each buying one lot of the same instrument through a time rule that the
script fires), then the release Korvel in a virtual X server; types the user and password into the
login dialog's "多账户登录" tab (as a user types, through the X server: xdotool), lets it run and
samples every few seconds: the bytes of the log being written and of logs/ (the rolled files), the
number of rolled files, the terminal's resident memory and its anonymous part, the bytes it wrote
to standard output and standard error, and the log lines that name a quote push. With
--click-windows it opens and closes "点价下单" windows while it runs, one a sample.

Debian 12's /usr/bin/python3 and its standard library; needs the Debian packages xvfb, xdotool and
dbus (and, for --click-windows, python3-pyatspi and gir1.2-atspi-2.0), and a release build
(build-release/, as scripts/run builds it; built here when missing).

    tools/soak_logs.py                             # 10 minutes, 64 accounts
    tools/soak_logs.py --minutes 2                 # a short check
    tools/soak_logs.py --minutes 3 --click-windows 15
"""

import argparse
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The demo user's cloud accounts of the soak are numbered from here (the fixture's own are 8000xxxx).
FIRST_ACCOUNT = 81000001
QUOTE_PUSH_MARK = "行情推送"  # the per-quote lines ("接收到了…的行情推送…") of a verbose run


def log(text):
    print(text, flush=True)


def build_release(build_dir):
    if os.path.exists(os.path.join(build_dir, "bin", "Korvel")) and os.path.exists(
            os.path.join(build_dir, "bin", "korvel-sim")):
        return
    log("Building the release build into %s" % build_dir)
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKORVEL_BUILD_TESTS=OFF", "-DKORVEL_UPDATE_DEMO=ON"], check=True)
    subprocess.run(["cmake", "--build", build_dir, "--parallel", str(os.cpu_count() or 2)], check=True)


def start_sim(sim, args, ports_file, log_file):
    with open(ports_file, "w") as out, open(log_file, "a") as err:
        proc = subprocess.Popen([sim] + args, stdout=out, stderr=err)
    ports = {}
    for _ in range(300):
        if proc.poll() is not None:
            sys.exit("korvel-sim ended at its start; see %s" % log_file)
        with open(ports_file) as f:
            ports = dict(line.split(None, 1) for line in f.read().splitlines() if " " in line)
        if "demo-password" in ports:
            return proc, {k: v.strip() for k, v in ports.items()}
        time.sleep(0.1)
    proc.terminate()
    sys.exit("korvel-sim printed no ports; see %s" % log_file)


def stop(proc, timeout=20):
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def seed_accounts(db_path, count, instrument):
    """The demo user (the store's first) gets `count` cloud accounts and, per account, a rule buying
    one lot of the instrument that only the script fires. Returns the accounts' names and ids and the
    rules' ids."""
    db = sqlite3.connect(db_path)
    user_id, = db.execute("SELECT id FROM uc_user ORDER BY id LIMIT 1").fetchone()
    held, = db.execute("SELECT COUNT(*) FROM uc_account WHERE userId = ?", (user_id,)).fetchone()
    db.execute("UPDATE uc_user SET maxAccount = ? WHERE id = ?", (held + count, user_id))
    accounts, rules = [], []
    for i in range(count):
        name = str(FIRST_ACCOUNT + i)
        cur = db.execute("INSERT INTO uc_account (userId, accountName, accountPassword, brokerid, memo, "
                         "relayServerId, localRemoteType, valid) VALUES (?, ?, ?, '9999', ?, 0, 2, 1)",
                         (user_id, name, "soak-" + name, "soak %d" % (i + 1)))
        accounts.append((name, cur.lastrowid))
        # Invalid, so that the user centre's own trigger never fires it; the script's trigger does.
        cur = db.execute("INSERT INTO uc_time_rule (userId, accountId, instrumentId, time, tradeDirection, "
                         "tradeOffset, priceOrderMode, volume, valid) VALUES (?, ?, ?, '23:59:59', 0, 0, 0, 1, 0)",
                         (user_id, cur.lastrowid, instrument))
        rules.append(cur.lastrowid)
    db.commit()
    db.close()
    return accounts, rules


def fire_rules(usercentre_port, rules):
    for rule in rules:
        req = urllib.request.Request("http://127.0.0.1:%s/futurerurezar/simcontrol/trigger/%d" % (usercentre_port, rule),
                                     data=b"{}", method="POST", headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as reply:
            body = json.loads(reply.read().decode("utf-8") or "{}")
            if body.get("code", 0) not in (0, 200):
                sys.exit("the user centre refused to fire rule %d: %s" % (rule, body))


def write_settings(path, ports, user, accounts):
    active = ", ".join("%s@%d" % (name, record) for name, record in accounts)
    with open(path, "w", encoding="utf-8") as f:
        f.write("[General]\nsave_login_user_password=0\nlogin_user=%s\n\n" % user)
        f.write("[quoteServer]\nhost=127.0.0.1\nport=%s\n\n" % ports["quote"])
        f.write("[userCenter]\nhost=127.0.0.1\nport=%s\n\n" % ports["usercentre"])
        f.write("[loginMenu]\nhost=127.0.0.1\nport=%s\n\n" % ports["loginmenu"])
        f.write("[%s]\nactive_accounts=%s\n" % (user, active))


def start_xvfb():
    for display in range(91, 140):
        if os.path.exists("/tmp/.X%d-lock" % display):
            continue
        proc = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists("/tmp/.X11-unix/X%d" % display):
                return proc, ":%d" % display
            if proc.poll() is not None:
                break
            time.sleep(0.1)
        stop(proc)
    sys.exit("no free display for Xvfb")


def xdotool(env, *args):
    return subprocess.run(["xdotool"] + list(args), env=env, capture_output=True, text=True).stdout.split()


def windows_named(env, name):
    return xdotool(env, "search", "--onlyvisible", "--name", name)


def wait_for_window(env, name, seconds):
    end = time.time() + seconds
    while time.time() < end:
        found = windows_named(env, name)
        if found:
            return found[0]
        time.sleep(0.5)
    return None


# Where the login dialog's "多账户登录" tab and its two fields lie, from the dialog's top left corner
# (its form's layout under Xvfb with Debian's fonts): none of them has a key of its own.
LOGIN_TAB = (145, 213)
LOGIN_USER = (215, 268)
LOGIN_PASSWORD = (215, 308)


def log_in(env, dialog, user, password):
    """Types the user and the password into the "多账户登录" tab as a user does, and presses Return."""
    def click(point):
        xdotool(env, "mousemove", "--window", dialog, str(point[0]), str(point[1]), "click", "1")
        time.sleep(0.3)
    click(LOGIN_TAB)
    for point, text in ((LOGIN_USER, user), (LOGIN_PASSWORD, password)):
        click(point)
        xdotool(env, "key", "ctrl+a")
        xdotool(env, "type", "--delay", "30", text)
    xdotool(env, "key", "Return")


def memory_kb(pid):
    """The resident set and its anonymous part (the heap; the rest are mapped files the kernel may
    drop and read again, as it does on a loaded machine), in kB."""
    values = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "RssAnon"):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values.get("VmRSS", 0), values.get("RssAnon", 0)


def file_size(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


class LogCounter:
    """Counts the lines on disk (the live log and the rolled files kept in logs/), and those naming a
    quote push. A rolled file no longer changes: it is read once."""

    def __init__(self, run_dir):
        self.run_dir = run_dir
        self.rolled = {}
        self.lines = 0
        self.quote_lines = 0

    @staticmethod
    def _count(path):
        lines = quote = 0
        try:
            with open(path, "rb") as f:
                for line in f:
                    lines += 1
                    if QUOTE_PUSH_MARK.encode("utf-8") in line:
                        quote += 1
        except OSError:
            pass
        return lines, quote

    def update(self):
        logs = os.path.join(self.run_dir, "logs")
        names = sorted(os.listdir(logs)) if os.path.isdir(logs) else []
        self.rolled = {n: self.rolled.get(n) or self._count(os.path.join(logs, n)) for n in names}
        live = self._count(os.path.join(self.run_dir, "myeasylog.log"))
        self.lines = live[0] + sum(c[0] for c in self.rolled.values())
        self.quote_lines = live[1] + sum(c[1] for c in self.rolled.values())


def dir_size(path):
    total, count = 0, 0
    if os.path.isdir(path):
        for name in os.listdir(path):
            total += file_size(os.path.join(path, name))
            count += 1
    return total, count


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--minutes", type=float, default=10, help="length of the run (default 10)")
    parser.add_argument("--accounts", type=int, default=64, help="cloud accounts holding the instrument (default 64)")
    parser.add_argument("--instrument", default="cu2403", help="the instrument every account holds (default cu2403)")
    parser.add_argument("--push-interval", type=int, default=100, help="ms between quote pushes (default 100)")
    parser.add_argument("--market-clock", default="2026-12-15T09:01:00",
                        help="start of the market clock, China time; the default leaves 74 minutes of session")
    parser.add_argument("--sample", type=float, default=10, help="seconds between samples (default 10)")
    parser.add_argument("--click-windows", type=int, default=0,
                        help="open and close this many 点价下单 windows, one every sample (default 0)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"), help="release build folder")
    parser.add_argument("--out", help="folder for the run (default: a new one under /tmp)")
    parser.add_argument("--keep", action="store_true", help="keep the run's folder")
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            sys.exit("%s is missing: apt-get install xvfb xdotool" % tool)
    build_release(args.build)
    korvel = os.path.join(args.build, "bin", "Korvel")
    sim = os.path.join(args.build, "bin", "korvel-sim")

    out = args.out or tempfile.mkdtemp(prefix="korvel-soak-")
    run_dir = os.path.join(out, "run")
    settings_dir = os.path.join(out, "settings")
    for d in (run_dir, settings_dir):
        os.makedirs(d, exist_ok=True)
    db_path = os.path.join(out, "usercentre.db")
    for stale in (db_path, os.path.join(settings_dir, "FuturesRurezar.ini")):
        if os.path.exists(stale):
            os.remove(stale)
    sim_log = os.path.join(out, "korvel-sim.log")
    ports_file = os.path.join(out, "ports.txt")
    log("Run folder: %s" % out)

    procs = []
    clicker = None
    try:
        # A first start writes the user centre's store; the accounts and rules go in while it is down,
        # so that the restarted trade server knows them.
        first, _ = start_sim(sim, ["--usercentre-db", db_path], ports_file, sim_log)
        stop(first)
        accounts, rules = seed_accounts(db_path, args.accounts, args.instrument)

        sim_args = ["--usercentre-db", db_path, "--push-interval", str(args.push_interval),
                    "--market-clock", args.market_clock]
        sim_proc, ports = start_sim(sim, sim_args, ports_file, sim_log)
        procs.append(sim_proc)
        # Each account buys one lot at the market's other side, before the terminal starts.
        time.sleep(1)
        fire_rules(ports["usercentre"], rules)
        log("korvel-sim: quote %s, trade %s, user centre %s; %d accounts, one lot of %s each"
            % (ports["quote"], ports["trade"], ports["usercentre"], len(accounts), args.instrument))

        write_settings(os.path.join(settings_dir, "FuturesRurezar.ini"), ports, ports["demo-user"], accounts)
        xvfb, display = start_xvfb()
        procs.append(xvfb)
        env = dict(os.environ, DISPLAY=display, KORVEL_SETTINGS_DIR=settings_dir)
        for var in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(var, None)
        # A session bus of the run's own (else one is started for the display and outlives the run);
        # the terminal's accessibility bridge answers on it when windows are opened (--click-windows).
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                               stdout=subprocess.PIPE, text=True)
        procs.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        if args.click_windows:
            env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        stdout_path, stderr_path = os.path.join(out, "korvel.stdout"), os.path.join(out, "korvel.stderr")
        with open(stdout_path, "wb") as so, open(stderr_path, "wb") as se:
            korvel_proc = subprocess.Popen([korvel], cwd=run_dir, env=env, stdout=so, stderr=se)
        procs.append(korvel_proc)

        dialog = wait_for_window(env, "^登录$", 120)
        if not dialog:
            sys.exit("the login dialog did not appear")
        time.sleep(2)
        log_in(env, dialog, ports["demo-user"], ports["demo-password"])
        end = time.time() + 120
        while windows_named(env, "^登录$") and time.time() < end:
            time.sleep(0.5)
        if windows_named(env, "^登录$"):
            sys.exit("the login did not go through; see %s" % os.path.join(run_dir, "myeasylog.log"))
        log("Logged in as %s; sampling every %gs for %g minutes" % (ports["demo-user"], args.sample, args.minutes))

        counter = LogCounter(run_dir)
        started = time.time()
        start_rss = None
        header = ("%7s %12s %12s %7s %10s %10s %10s %10s %10s %8s" %
                  ("time", "live log B", "logs/ B", "rolled", "RSS kB", "anon kB", "lines", "quote ln", "stdout B",
                   "windows"))
        log(header)
        samples = []
        opened = 0
        clicker = ClickWindows(env) if args.click_windows else None
        while time.time() - started < args.minutes * 60:
            if korvel_proc.poll() is not None:
                sys.exit("Korvel ended (code %s)" % korvel_proc.returncode)
            if opened < args.click_windows:
                opened += clicker.open_and_close()
            counter.update()
            logs_bytes, rolled = dir_size(os.path.join(run_dir, "logs"))
            sample = {
                "seconds": round(time.time() - started),
                "live_log_bytes": file_size(os.path.join(run_dir, "myeasylog.log")),
                "logs_dir_bytes": logs_bytes,
                "rolled_files": rolled,
                "rss_kb": 0,
                "anon_kb": 0,
                "log_lines": counter.lines,
                "quote_push_lines": counter.quote_lines,
                "stdout_bytes": file_size(stdout_path),
                "stderr_bytes": file_size(stderr_path),
                "click_windows": opened,
            }
            sample["rss_kb"], sample["anon_kb"] = memory_kb(korvel_proc.pid)
            start_rss = start_rss or (sample["rss_kb"], sample["anon_kb"])
            samples.append(sample)
            log("%6ds %12d %12d %7d %10d %10d %10d %10d %10d %8d" % (
                sample["seconds"], sample["live_log_bytes"], sample["logs_dir_bytes"], sample["rolled_files"],
                sample["rss_kb"], sample["anon_kb"], sample["log_lines"], sample["quote_push_lines"], sample["stdout_bytes"],
                sample["click_windows"]))
            time.sleep(args.sample)

        with open(os.path.join(out, "samples.json"), "w") as f:
            json.dump(samples, f, indent=1)
        first_s, last_s = samples[0], samples[-1]
        span_h = max(1, last_s["seconds"] - first_s["seconds"]) / 3600.0
        grown = (last_s["live_log_bytes"] + last_s["logs_dir_bytes"]) - (
            first_s["live_log_bytes"] + first_s["logs_dir_bytes"])
        log("Log growth: %d bytes in %ds (%.1f MB an hour); %d rolled files; %d lines naming a quote push"
            % (grown, last_s["seconds"] - first_s["seconds"], grown / span_h / 1e6, last_s["rolled_files"],
               last_s["quote_push_lines"]))
        # The login writes a burst (accounts, orders, subscriptions): the second half shows the day's rate.
        mid = samples[len(samples) // 2]
        if mid is not last_s:
            late = (last_s["live_log_bytes"] + last_s["logs_dir_bytes"]) - (
                mid["live_log_bytes"] + mid["logs_dir_bytes"])
            log("Second half: %d bytes in %ds (%.1f MB an hour)" % (
                late, last_s["seconds"] - mid["seconds"],
                late / (max(1, last_s["seconds"] - mid["seconds"]) / 3600.0) / 1e6))
        log("RSS (anonymous part): %d (%d) kB after the login, %d (%d) kB at the end; standard output %d bytes, "
            "standard error %d bytes" % (start_rss[0], start_rss[1], last_s["rss_kb"], last_s["anon_kb"],
                                         last_s["stdout_bytes"], last_s["stderr_bytes"]))
        if args.keep or args.out:
            log("Samples: %s" % os.path.join(out, "samples.json"))
    finally:
        if clicker is not None:
            clicker.xlib.done()
        for proc in reversed(procs):
            stop(proc)
        if not args.keep and not args.out:
            shutil.rmtree(out, ignore_errors=True)


class ClickWindows:
    """Opens a "点价下单" window as the user does (the main window's toolbar button, pressed through
    the accessibility bus, since the button has no shortcut) and closes it as the window manager
    does (WM_DELETE_WINDOW), one pair a call. Needs Debian's python3-pyatspi and gir1.2-atspi-2.0."""

    def __init__(self, env):
        self.env = env
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = env["DISPLAY"]
        import pyatspi  # Debian's python3-pyatspi, through /usr/bin/python3
        self.pyatspi = pyatspi
        self.xlib = XClose(env["DISPLAY"])

    def _button(self):
        """The showing "点价下单" button of the main window, found once: tables, trees and lists are
        not searched (their thousands of cells make a search of the whole tree take minutes)."""
        if getattr(self, "button", None) is not None:
            return self.button
        pyatspi = self.pyatspi
        skipped = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST,
                   pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST_ITEM}
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.name != "Korvel":
                continue
            queue = [app]
            while queue:
                node = queue.pop(0)
                try:
                    role, name = node.getRole(), node.name
                    if (name == "点价下单" and role in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)
                            and node.getState().contains(pyatspi.STATE_SHOWING)):
                        self.button = node
                        return node
                    if role not in skipped:
                        queue.extend(child for child in node if child is not None)
                except Exception:  # an object gone meanwhile
                    continue
        return None

    def open_and_close(self):
        before = set(windows_named(self.env, "^点价"))
        button = self._button()
        if button is None:
            return 0
        button.queryAction().doAction(0)
        end = time.time() + 20
        opened = set()
        while not opened and time.time() < end:
            time.sleep(0.5)
            opened = set(windows_named(self.env, "^点价")) - before
        if not opened:
            return 0
        time.sleep(1)
        for window in opened:
            self.xlib.close(int(window))
        # Counted once the window is gone.
        end = time.time() + 20
        while opened & set(windows_named(self.env, "^点价")) and time.time() < end:
            time.sleep(0.5)
        return 0 if opened & set(windows_named(self.env, "^点价")) else 1


class XClose:
    """Sends WM_DELETE_WINDOW through libX11 (ctypes), the close a window manager asks for."""

    def __init__(self, display):
        import ctypes
        self.ctypes = ctypes
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        self.protocols = self.x.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0)
        self.delete = self.x.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

        self.ClientMessage = ClientMessage

    def close(self, window):
        event = self.ClientMessage()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.protocols
        event.format = 32
        event.data[0] = self.delete
        event.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.dpy, window, 0, 0, self.ctypes.byref(event))
        self.x.XFlush(self.dpy)

    def done(self):
        self.x.XCloseDisplay.argtypes = [self.ctypes.c_void_p]
        self.x.XCloseDisplay(self.dpy)


if __name__ == "__main__":
    main()
