#!/usr/bin/python3
"""A whole exam on the real station, driven as a student would: real key
presses and mouse clicks through xdotool under the test Xvfb, controls found
by their accessible names on the accessibility bus. Then the answer files on
disk are checked.

Arguments: STATION_EXE MEDIA_DIR SAMPLE_PACKS_DIR [CONTENT_SERVER_EXE CERT_SCRIPT]
Exit code 77 means "skipped" (no test environment)."""

import ctypes
import datetime
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

CAPTION = "VemloЕГЭ English Персональный 1.2"
SURNAME, NAME, CLASS = "Иванов", "Иван", "11А"


T0 = time.time()


def log(*a, sep=" "):
    print("[%6.1f]" % (time.time() - T0), *a, sep=sep, flush=True)


def skip(why):
    log("SKIP:", why)
    sys.exit(77)


if not os.environ.get("VEMLO_TEST_ENV") or not os.environ.get("DISPLAY"):
    skip("needs scripts/with-test-env (PulseAudio and Xvfb)")
if subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
    log("FAIL: the test display %s does not answer" % os.environ.get("DISPLAY"))
    sys.exit(1)
try:
    import pyatspi  # noqa: E402
except ImportError:
    skip("python3-pyatspi is not installed (scripts/setup)")

station, media, packs = sys.argv[1:4]
server_exe = sys.argv[4] if len(sys.argv) > 4 else ""
cert_script = sys.argv[5] if len(sys.argv) > 5 else ""

work = tempfile.mkdtemp(prefix="vemlo-e2e-")
all_users = os.path.join(work, "all")
data = os.path.join(all_users, "VemloEGEPersonal")
os.makedirs(data)

# ---- a pack installed by hand: the pack list and the pack files
shutil.copy(os.path.join(packs, "Variants.ini"), os.path.join(data, "Variants.ini"))
shutil.copytree(os.path.join(packs, "Variants"), os.path.join(data, "Variants"))

procs = []


def cleanup():
    for p in procs:
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


settings = ["[options]", "VerUpdate=False", "RootDir=" + media]
if server_exe and os.path.exists(server_exe) and cert_script:
    certs = os.path.join(work, "certs")
    subprocess.run(["bash", cert_script, certs], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    port_file = os.path.join(work, "ports")
    procs.append(subprocess.Popen(
        [server_exe, "--root", packs, "--packs", os.path.join(packs, "EGE"),
         "--cert", os.path.join(certs, "server.pem"), "--key", os.path.join(certs, "server.key"),
         "--port-file", port_file], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    for _ in range(100):
        if os.path.exists(port_file):
            break
        time.sleep(0.1)
    ports = dict(line.strip().split("=") for line in open(port_file) if "=" in line)
    settings += ["ContentServer=https://127.0.0.1:%s" % ports["https"],
                 "ProbeServer=http://127.0.0.1:%s" % ports["http"],
                 "CaCertificates=" + os.path.join(certs, "ca.pem")]
else:
    log("no content server: the loading window reports the failure and lists the installed packs")
with open(os.path.join(data, "setting.ini"), "wb") as f:
    f.write(("\r\n".join(settings) + "\r\n").encode("cp1251"))

env = dict(os.environ)
env.update({
    "ALLUSERSPROFILE": all_users,
    "XDG_CONFIG_HOME": os.path.join(work, "config"),
    "XDG_DATA_HOME": os.path.join(work, "xdg-data"),
    "TMPDIR": os.path.join(work, "tmp"),
    "VEMLO_TICK_MS": "80",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_ACCESSIBILITY": "1",
})
env.pop("QT_QPA_PLATFORM", None)
os.makedirs(env["TMPDIR"])
# the steady microphone of the test sound server (no 2-second bursts)
subprocess.run(["pactl", "set-default-source", "micfeed.monitor"], check=False)
station_proc = subprocess.Popen([station], env=env)
procs.append(station_proc)


def fail(why):
    shot = os.path.join(os.environ.get("VEMLO_E2E_SHOTS", work), "e2e-failure.png")
    subprocess.run(["import", "-window", "root", shot], stderr=subprocess.DEVNULL)
    log("FAIL:", why, "(screen in %s)" % shot)
    cleanup()
    sys.exit(1)


def xdo(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True)


# ---- the accessibility tree of the station
def station_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == station_proc.pid:
                return app
        except Exception:
            pass
    return None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(name, roles=None, root=None):
    """First showing control with that accessible name (depth first)."""
    root = root or station_app()
    if root is None:
        return None
    stack = [root]
    while stack:
        node = stack.pop(0)
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            continue
        for c in children:
            if c is None or not showing(c):
                continue
            if c.name == name and (roles is None or c.getRole() in roles):
                return c
            stack.append(c)
    return None


def wait_for(name, timeout=30, roles=None, enabled=True):
    end = time.time() + timeout
    while time.time() < end:
        if station_proc.poll() is not None:
            fail("the station ended early (exit %s)" % station_proc.returncode)
        node = find(name, roles)
        if node is not None and (not enabled or node.getState().contains(pyatspi.STATE_ENABLED)):
            return node
        time.sleep(0.2)
    fail("no control named %r" % name)


def click(node):
    ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdo("mousemove", ext.x + ext.width // 2, ext.y + ext.height // 2)
    xdo("click", 1)


def click_name(name, timeout=30):
    click(wait_for(name, timeout, roles=[pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON]))


def close_window(caption):
    """WM_DELETE_WINDOW to the window, as a window manager's close box sends it."""
    wid = subprocess.run(["xdotool", "search", "--name", caption], capture_output=True,
                         text=True).stdout.split()
    if not wid:
        return False
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(None)
    protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    for w in wid:
        # XClientMessageEvent: type, serial, send_event, display, window,
        # message_type, format, data.l[5]; padded to the size of XEvent
        ev = struct.pack("iQiQQQi4x5q", 33, 0, 1, 0, int(w), protocols, 32, delete, 0, 0, 0, 0)
        ev += b"\0" * (192 - len(ev))
        buf = ctypes.create_string_buffer(ev, 192)
        x.XSendEvent(dpy, int(w), 0, 0, buf)
    x.XFlush(dpy)
    return True


try:
    # ---- start page: the loading window has filled the list and focused the surname
    # the loading window disables the main window while it works; a message
    # it ends with is answered with OK
    end = time.time() + 90
    edit1 = None
    while time.time() < end:
        if station_proc.poll() is not None:
            fail("the station ended early (exit %s)" % station_proc.returncode)
        ok = find("OK", [pyatspi.ROLE_PUSH_BUTTON])
        if ok is not None:
            click(ok)
        edit1 = find("Фамилия:", [pyatspi.ROLE_TEXT])
        if edit1 is not None and edit1.getState().contains(pyatspi.STATE_ENABLED):
            break
        time.sleep(0.3)
    else:
        fail("the start page never became usable")
    log("start page ready")
    click(edit1)
    xdo("type", "--delay", "40", SURNAME)
    xdo("key", "Return")
    xdo("type", "--delay", "40", NAME)
    xdo("key", "Return")
    xdo("type", "--delay", "40", CLASS)
    time.sleep(0.5)
    click_name("Далее >>")                       # start page -> sound page
    wait_for("Протестировать запись")
    click_name("Далее >>")                       # sound -> melody
    wait_for("Мелодия 1")
    click_name("Далее >>")                       # melody -> instructions
    for _ in range(6):                           # pages 4 to 9
        time.sleep(0.3)
        click_name("Далее >>")
    click_name("Start Test")
    log("exam started")

    # ---- task 1: answer, then end it early
    click_name("End Answer", timeout=60)
    time.sleep(3.5)                              # speak for a moment
    yes = wait_for("Yes", 10, roles=[pyatspi.ROLE_PUSH_BUTTON])
    click(yes)

    # ---- task 3: choose photo 2 during the preparation
    click_name("Photo 2", timeout=120)

    # ---- the finish page: play one answer back, then finish
    wait_for("Завершить", timeout=180)
    log("finish page")
    click_name("Воспроизвести")
    wait_for("Остановить", 10)
    time.sleep(1.0)
    click_name("Завершить")
    wait_for("Фамилия:", 10, roles=[pyatspi.ROLE_TEXT])
    private_tmp = [d for d in os.listdir(env["TMPDIR"])]
    if not close_window(CAPTION):
        fail("the station window is not there")
    try:
        station_proc.wait(20)
    except subprocess.TimeoutExpired:
        fail("the station did not end after its window was closed")
except SystemExit:
    raise
except Exception as e:  # noqa: BLE001
    fail("driver error: %r" % (e,))

cleanup()

# ---- the files on disk
day = datetime.date.today().strftime("%d_%m_%Y")
folder = os.path.join(data, "Records", day, CLASS, SURNAME + " " + NAME)
log("records folder:", folder)
problems = []
for n in range(1, 5):
    path = os.path.join(folder, "Answer%d.wav" % n)
    if not os.path.isfile(path):
        problems.append("missing " + path)
        continue
    raw = open(path, "rb").read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        problems.append("%s is not a WAV file" % path)
        continue
    pos, fmt, samples = 12, None, b""
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif cid == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if not fmt or fmt[0] != 1 or fmt[5] != 16 or fmt[1] != 1:
        problems.append("%s: not 16-bit mono PCM (%r)" % (path, fmt))
        continue
    count = len(samples) // 2
    peak = max((abs(v) for v in struct.unpack("<%dh" % count, samples[:count * 2])), default=0)
    seconds = count / fmt[2]
    log("Answer%d.wav: %.2f s, peak %d" % (n, seconds, peak))
    if seconds < 0.5 or peak < 1000:
        problems.append("%s holds no sound (%.2f s, peak %d)" % (path, seconds, peak))
if private_tmp and any(os.path.exists(os.path.join(env["TMPDIR"], d)) for d in private_tmp):
    problems.append("the private temporary folder was left behind: %r" % private_tmp)
if problems:
    for p in problems:
        log("FAIL:", p)
    sys.exit(1)
shutil.rmtree(work, ignore_errors=True)
log("PASS")
