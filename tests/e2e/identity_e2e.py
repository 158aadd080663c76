#!/usr/bin/python3
"""The start page of the real station driven through the accessibility bus
alone, as a screen reader or a test robot drives it: no key is pressed and
no mouse moves. The identity fields are filled through their text interface
and "Далее >>" must come on; a blank class must turn it off and say why; a
class with a slash must be told beside the field; a variant is chosen by
its list item's action and must become the chosen one.

Arguments: STATION_EXE SAMPLE_PACKS_DIR
Exit code 77 means "skipped" (no test environment)."""

import shutil
import subprocess
import sys
import tempfile
import time

from station_run import log, make_data_folder, require_test_env, station_env, write_settings
import station_run

pyatspi = require_test_env()

station, packs = sys.argv[1:3]

work = tempfile.mkdtemp(prefix="vemlo-identity-e2e-")
all_users, data = make_data_folder(work, packs)
# no server answers: the loading window says so and lists the installed packs
write_settings(data, ["[options]", "VerUpdate=False", "ContentServer=https://127.0.0.1:1",
                      "ProbeServer=http://127.0.0.1:1"])
station_proc = subprocess.Popen([station], env=station_env(work, all_users))


def end_station():
    if station_proc.poll() is None:
        station_proc.terminate()
        try:
            station_proc.wait(10)
        except subprocess.TimeoutExpired:
            station_proc.kill()


def fail(why):
    log("FAIL:", why)
    end_station()
    sys.exit(1)


def station_app():
    return station_run.station_app(pyatspi, station_proc.pid)


def has(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def descendants(root, showing_only=True):
    return station_run.descendants(pyatspi, root, showing_only)


def find(name, role=None, root=None):
    root = root or station_app()
    if root is None:
        return None
    for c in descendants(root):
        if c.name == name and (role is None or c.getRole() == role):
            return c
    return None


def wait_until(what, check, timeout=10):
    end = time.time() + timeout
    while time.time() < end:
        if station_proc.poll() is not None:
            fail("the station ended early (exit %s)" % station_proc.returncode)
        got = check()
        if got:
            return got
        time.sleep(0.2)
    fail(what)


def press(node):
    """The button's own action, as a screen reader presses it."""
    node.queryAction().doAction(0)


def set_text(node, text):
    node.queryEditableText().setTextContents(text)
    t = node.queryText()
    if t.getText(0, t.characterCount) != text:
        fail("the field %r holds %r, not %r" % (node.name, t.getText(0, t.characterCount), text))


try:
    # the loading window disables the main window while it works; the box it
    # ends with (no server) is answered through its button's action
    def start_page_ready():
        ok = find("OK", pyatspi.ROLE_PUSH_BUTTON) or find("ОК", pyatspi.ROLE_PUSH_BUTTON)
        if ok is not None:
            press(ok)
        edit = find("Фамилия:", pyatspi.ROLE_TEXT)
        return edit if edit is not None and has(edit, pyatspi.STATE_ENABLED) else None

    surname = wait_until("the start page never became usable", start_page_ready, 90)
    name = find("Имя:", pyatspi.ROLE_TEXT)
    cls = find("Класс:", pyatspi.ROLE_TEXT)
    nxt = find("Далее >>", pyatspi.ROLE_PUSH_BUTTON)
    if not (name and cls and nxt):
        fail("the start page lacks its fields or «Далее >>»")
    log("start page ready")
    if has(nxt, pyatspi.STATE_ENABLED):
        fail("«Далее >>» is on with empty fields")
    if "укажите фамилию, имя, класс" not in nxt.description:
        fail("the disabled «Далее >>» does not say what is missing: %r" % nxt.description)

    set_text(surname, "Иванов")
    set_text(name, "Иван")
    set_text(cls, "11А")
    wait_until("«Далее >>» stays off after the fields were filled through the text interface",
               lambda: has(nxt, pyatspi.STATE_ENABLED))
    log("«Далее >>» on after the text interface filled the fields")

    set_text(cls, "   ")
    wait_until("«Далее >>» stays on with a class of blanks", lambda: not has(nxt, pyatspi.STATE_ENABLED))
    if "укажите класс" not in nxt.description:
        fail("the disabled «Далее >>» does not name the class: %r" % nxt.description)

    set_text(cls, "11/А")
    wait_until("no note that «/» is left out of the folder name",
               lambda: find("Не войдёт в имя папки: «/»"))
    wait_until("«Далее >>» stays off with a class of «11/А»", lambda: has(nxt, pyatspi.STATE_ENABLED))
    log("the dropped «/» is told beside the class")

    # the variant: the last item of the closed list, by its own action; the
    # last sample variant is one of the 2022 format, which the page then names
    group = find("Выберите тест для прохождения")
    combo = next((c for c in descendants(group) if c.getRole() == pyatspi.ROLE_COMBO_BOX), None) if group else None
    if combo is None:
        fail("no variant list")
    items = [c for c in descendants(combo, showing_only=False) if c.getRole() == pyatspi.ROLE_LIST_ITEM]
    if len(items) < 2:
        fail("the variant list shows %d items" % len(items))
    first, last = items[0], items[-1]
    if not has(first, pyatspi.STATE_SELECTED):
        fail("the chosen variant %r does not read as selected" % first.name)
    log("choosing", last.name, "by its action", last.queryAction().getName(0))
    last.queryAction().doAction(0)
    wait_until("the variant chosen through its item's action is not the chosen one",
               lambda: has(last, pyatspi.STATE_SELECTED) and not has(first, pyatspi.STATE_SELECTED))
    # the list reads out the chosen item
    wait_until("the variant list reads %r, not %r" % (combo.name, last.name), lambda: combo.name == last.name)
    wait_until("the page does not name the chosen variant's exam format",
               lambda: find("Формат экзамена: ЕГЭ с 2022 года"))
    log("variant chosen:", last.name)
except SystemExit:
    raise
except Exception as e:  # noqa: BLE001
    fail("driver error: %r" % (e,))

end_station()
shutil.rmtree(work, ignore_errors=True)
log("PASS")
