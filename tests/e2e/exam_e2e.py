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
import zipfile

CAPTION = "VemloЕГЭ English Персональный 1.2"
SURNAME, NAME, CLASS = "Иванов", "Иван", "11А"
# the second exam, of the format from 2022, by another student
SURNAME2, NAME2, CLASS2 = "Petrov", "Petr", "11B"
TICK_MS = 80


from station_run import log, make_data_folder, require_test_env, station_env, write_settings
import station_run

pyatspi = require_test_env()
if subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
    log("FAIL: the test display %s does not answer" % os.environ.get("DISPLAY"))
    sys.exit(1)

station, media, packs = sys.argv[1:4]
server_exe = sys.argv[4] if len(sys.argv) > 4 else ""
cert_script = sys.argv[5] if len(sys.argv) > 5 else ""

work = tempfile.mkdtemp(prefix="vemlo-e2e-")
# ---- a pack installed by hand: the pack list and the pack files
all_users, data = make_data_folder(work, packs)

procs = []
first_default_source = subprocess.run(["pactl", "get-default-source"], capture_output=True,
                                      text=True).stdout.strip()


def cleanup():
    # leave the shared test sound server as the other tests expect it
    subprocess.run(["pactl", "set-source-mute", "micfeed.monitor", "0"], check=False)
    if first_default_source:
        subprocess.run(["pactl", "set-default-source", first_default_source], check=False)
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
write_settings(data, settings)
env = station_env(work, all_users, {"VEMLO_TICK_MS": str(TICK_MS)})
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
    return station_run.station_app(pyatspi, station_proc.pid)


def find_where(matches, root=None):
    """First showing control for which matches(control) holds (breadth first)."""
    root = root or station_app()
    if root is None:
        return None
    return next((c for c in station_run.descendants(pyatspi, root) if matches(c)), None)


def find(name, roles=None, root=None):
    """First showing control with that accessible name."""
    return find_where(lambda c: c.name == name and (roles is None or c.getRole() in roles), root)


def find_prefix(prefix):
    """First showing control whose accessible name starts with prefix."""
    return find_where(lambda c: bool(c.name) and c.name.startswith(prefix))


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


def fill_identity(surname, name, cls):
    enter_text(wait_for("Фамилия:", 10, roles=[pyatspi.ROLE_TEXT]), surname)
    enter_text(wait_for("Имя:", 10, roles=[pyatspi.ROLE_TEXT]), name)
    enter_text(wait_for("Класс:", 10, roles=[pyatspi.ROLE_TEXT]), cls)


def click_name(name, timeout=30):
    click(wait_for(name, timeout, roles=[pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_RADIO_BUTTON]))


def field_text(node):
    t = node.queryText()
    return t.getText(0, t.characterCount)


def enter_text(node, text):
    """Puts text into a line edit through the accessibility bus (typed
    Cyrillic can lose letters under load), reads it back, then presses and
    releases End in the field so that the window sees a key as from a
    student. Retried a few times; a field that never holds the text fails
    the run here, not later as missing answers."""
    for _ in range(5):
        click(node)
        node.queryEditableText().setTextContents(text)
        time.sleep(0.2)
        xdo("key", "End")
        time.sleep(0.2)
        if field_text(node) == text:
            return
    fail("the field %r holds %r instead of %r" % (node.name, field_text(node), text))


def save_bundle(path):
    """Saves the attempt for the teacher through the finish page's button and
    Qt's own file dialog, and checks the bundle holds the four answers."""
    click_name("Сохранить для учителя…")
    end = time.time() + 20
    field = None
    while field is None and time.time() < end:
        field = find_where(lambda c: c.getRole() == pyatspi.ROLE_TEXT and bool(c.name)
                           and c.name.startswith("Имя файла"))
        time.sleep(0.2)
    if field is None:
        fail("the save dialog of the bundle did not open")
    enter_text(field, path)
    xdo("key", "Return")
    end = time.time() + 20
    while not os.path.isfile(path) and time.time() < end:
        time.sleep(0.2)
    if not os.path.isfile(path):
        fail("no bundle was saved at %s" % path)
    wait_for_prefix("Сохранено", 10)
    with zipfile.ZipFile(path) as z:
        names = set(z.namelist())
    missing = {"Answer%d.wav" % n for n in range(1, 5)} - names
    if missing:
        fail("the bundle lacks %s (has %s)" % (sorted(missing), sorted(names)))
    log("bundle saved:", sorted(names))


def today():
    return datetime.date.today().strftime("%d_%m_%Y")


# the days on which each exam's records folder can have been made: the one
# before "Start Test" is pressed and the one after (a run may cross midnight)
start_days = []


def start_test():
    before = today()
    click_name("Start Test")
    start_days.append({before, today()})


def answer_confirm_yes():
    """Presses Yes in the exam's Confirm box; the box must be the English
    one, with the buttons Yes and No and no others."""
    yes = wait_for("Yes", 10, roles=[pyatspi.ROLE_PUSH_BUTTON])
    box = yes.parent
    while box is not None and box.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT):
        box = box.parent
    if box is None or box.name != "Confirm":
        fail("Yes is not in the box \"Confirm\" (%r)" % (box.name if box else None))
    buttons = sorted(n.name for n in find_all_in(box, pyatspi.ROLE_PUSH_BUTTON))
    if buttons != ["No", "Yes"]:
        fail("the Confirm box offers %r, not Yes and No" % buttons)
    click(yes)


def find_all_in(root, role):
    out = []
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is None:
            continue
        if child.getRole() == role:
            out.append(child)
        out.extend(find_all_in(child, role))
    return out


def wait_for_prefix(prefix, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if find_prefix(prefix) is not None:
            return
        time.sleep(0.2)
    fail("no control whose name starts with %r" % prefix)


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
        # Qt's standard buttons in Russian (qt6-translations-l10n)
        ok = find("OK", [pyatspi.ROLE_PUSH_BUTTON]) or find("ОК", [pyatspi.ROLE_PUSH_BUTTON])
        if ok is not None:
            click(ok)
        edit1 = find("Фамилия:", [pyatspi.ROLE_TEXT])
        if edit1 is not None and edit1.getState().contains(pyatspi.STATE_ENABLED):
            break
        time.sleep(0.3)
    else:
        fail("the start page never became usable")
    log("start page ready")
    fill_identity(SURNAME, NAME, CLASS)
    time.sleep(0.5)
    # xdotool may garble Cyrillic on a loaded machine: read each field back
    # and set a garbled one through the accessibility bus
    for label, want in (("Фамилия:", SURNAME), ("Имя:", NAME), ("Класс:", CLASS)):
        field = wait_for(label, 10, roles=[pyatspi.ROLE_TEXT])
        got = field.queryText().getText(0, -1)
        if got != want:
            log("field %s read back %r; set to %r" % (label, got, want))
            field.queryEditableText().setTextContents(want)
            time.sleep(0.3)
            got = field.queryText().getText(0, -1)
            if got != want:
                fail("field %s holds %r, not %r" % (label, got, want))
    click_name("Далее >>")                       # start page -> sound page
    wait_for("Протестировать запись")
    click_name("Далее >>")                       # sound -> melody
    wait_for("Мелодия 1")
    click_name("Далее >>")                       # melody -> instructions
    for _ in range(6):                           # pages 4 to 9
        time.sleep(0.3)
        click_name("Далее >>")
    # task 1 is answered into a muted microphone: the station must say so
    subprocess.run(["pactl", "set-source-mute", "micfeed.monitor", "1"], check=False)
    start_test()
    log("exam started")

    # ---- task 1: answer, then end it early
    click_name("End Answer", timeout=60)
    time.sleep(3.5)                              # speak for a moment
    answer_confirm_yes()
    time.sleep(0.3)
    subprocess.run(["pactl", "set-source-mute", "micfeed.monitor", "0"], check=False)

    # ---- task 3: choose photo 2 during the preparation
    click_name("Photo 2", timeout=120)

    # ---- the finish page: play one answer back, then finish
    wait_for("Завершить", timeout=180)
    log("finish page")
    # the figures of each answer, read as a screen reader reads them; only
    # the muted answer is said to be almost silent
    for n in range(1, 5):
        row = None
        end = time.time() + 10
        while row is None and time.time() < end:
            row = next((c for c in [find_prefix("Ответ %d: длина" % n)] if c is not None), None)
            time.sleep(0.2)
        if row is None:
            fail("no figures for answer %d on the finish page" % n)
        log("finish page:", row.name)
        if ("почти не слышен" in row.name) != (n == 1):
            fail("answer %d: wrong verdict on the finish page: %s" % (n, row.name))
    save_bundle(os.path.join(work, "bundle.zip"))
    click_name("Воспроизвести ответ 1")
    wait_for("Остановить ответ 1", 10)
    time.sleep(1.0)
    click_name("Завершить")
    edit1 = wait_for("Фамилия:", 10, roles=[pyatspi.ROLE_TEXT])

    # ---- a second exam in the same run, on a variant of the 2022 format
    fill_identity(SURNAME2, NAME2, CLASS2)
    time.sleep(0.5)
    # the variant list follows the class field; the last variant of the
    # sample packs is one of the 2022 format
    xdo("key", "Tab")
    xdo("key", "End")
    # the student sees which exam the variant trains before starting
    wait_for("Формат экзамена: ЕГЭ с 2022 года", 10, enabled=False)
    log("2022 variant chosen")
    click_name("Далее >>")                       # start page -> sound page
    wait_for("Протестировать запись")
    click_name("Далее >>")                       # sound -> melody
    wait_for("Мелодия 1")
    click_name("Далее >>")                       # melody -> instructions
    for page in range(6):                        # pages 4 to 9
        time.sleep(0.3)
        if page == 3:                            # task 3 is the interview now
            wait_for("Интервью: вы услышите пять вопросов и ответите на каждый из них.", 10, enabled=False)
        click_name("Далее >>")
    start_test()
    log("2022 exam started")
    click_name("End Answer", timeout=60)         # task 1
    time.sleep(2.0)
    answer_confirm_yes()
    # the interview: questions one by one, no End Answer
    wait_for("Question 1.", timeout=120, enabled=False)
    log("interview")
    if find("End Answer", [pyatspi.ROLE_PUSH_BUTTON]) is not None:
        fail("the interview offers End Answer")
    wait_for("Question 5.", timeout=120, enabled=False)
    # task 4, the project: its answer may be ended, which finishes the exam
    click_name("End Answer", timeout=120)
    time.sleep(2.0)
    answer_confirm_yes()
    wait_for("Завершить", timeout=30)
    log("2022 finish page")
    click_name("Завершить")
    wait_for("Фамилия:", 10, roles=[pyatspi.ROLE_TEXT])
    private_tmp = [d for d in os.listdir(env["TMPDIR"])]
    if not close_window(CAPTION):
        fail("the station window is not there")
    try:
        station_proc.wait(20)
    except subprocess.TimeoutExpired:
        fail("the station did not end after its window was closed")
    # ended, not crashed on its way out (after the last answer was written)
    if station_proc.returncode != 0:
        fail("the station ended with exit status %s after its window was closed" % station_proc.returncode)
except SystemExit:
    raise
except Exception as e:  # noqa: BLE001
    fail("driver error: %r" % (e,))

cleanup()

# ---- the files on disk
problems = []


def attempt_folder(days, cls, student):
    """Records/<the day the exam started>/<class>/<student>"""
    found = [os.path.join(data, "Records", d, cls, student) for d in sorted(days)]
    return next((f for f in found if os.path.isdir(f)), found[0])


# the classic exam, then the 2022 one; its interview is one continuous
# recording of five answers of 40 seconds (and the questions before them)
attempts = [(attempt_folder(start_days[0], CLASS, SURNAME + " " + NAME), {}),
            (attempt_folder(start_days[1], CLASS2, SURNAME2 + " " + NAME2),
             {3: 5 * 40 * TICK_MS / 1000.0})]
def check_answers(folder, at_least, muted=()):
    log("records folder:", folder)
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
        if n in muted:
            if peak > 100:
                problems.append("%s was recorded muted, yet holds sound (peak %d)" % (path, peak))
        elif seconds < max(0.5, at_least.get(n, 0)) or peak < 1000:
            problems.append("%s holds too little sound (%.2f s, peak %d)" % (path, seconds, peak))


# task 1 of the classic exam is recorded into a muted microphone
check_answers(attempts[0][0], attempts[0][1], muted=(1,))
check_answers(attempts[1][0], attempts[1][1])
# the attempt's summary: the muted answer silent and ended early, the others not
try:
    import json
    summary = json.load(open(os.path.join(attempts[0][0], "summary.json"), encoding="utf-8"))
    answers = summary["answers"]
    log("summary:", ", ".join("%d: spoken %d ms%s" % (a["number"], a.get("spokenMs", 0),
                                                      " silent" if a.get("silent") else "")
                              for a in answers))
    if [a.get("silent") for a in answers] != [True, False, False, False]:
        problems.append("summary.json verdicts: %r" % [a.get("silent") for a in answers])
    if not answers[0].get("endedEarly") or answers[0].get("timeLeftMs", 0) <= 0:
        problems.append("summary.json: answer 1 not marked as ended early")
    if summary["student"]["class"] != CLASS or summary["student"]["surname"] != SURNAME:
        problems.append("summary.json: wrong student %r" % summary["student"])
except (OSError, ValueError, KeyError) as e:
    problems.append("summary.json: %r" % (e,))
if private_tmp and any(os.path.exists(os.path.join(env["TMPDIR"], d)) for d in private_tmp):
    problems.append("the private temporary folder was left behind: %r" % private_tmp)
if problems:
    for p in problems:
        log("FAIL:", p)
    sys.exit(1)
shutil.rmtree(work, ignore_errors=True)
log("PASS")
