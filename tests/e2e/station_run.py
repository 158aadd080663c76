"""What the end-to-end scripts share: a sandbox for the real station (its
data folder with the sample packs, its environment) and the station's
application on the accessibility bus."""

import os
import shutil
import sys
import time

T0 = time.time()


def log(*a, sep=" "):
    print("[%6.1f]" % (time.time() - T0), *a, sep=sep, flush=True)


def skip(why):
    log("SKIP:", why)
    sys.exit(77)


def require_test_env():
    """The accessibility module, once scripts/with-test-env is known to run
    (exit 77, skipped, otherwise)."""
    if not os.environ.get("VEMLO_TEST_ENV") or not os.environ.get("DISPLAY"):
        skip("needs scripts/with-test-env (PulseAudio and Xvfb)")
    try:
        import pyatspi
    except ImportError:
        skip("python3-pyatspi is not installed (scripts/setup)")
    return pyatspi


def make_data_folder(work, packs):
    """The data folder below work/all, with the sample packs installed by
    hand (pack list and pack files); returns (ALLUSERSPROFILE, data folder)."""
    all_users = os.path.join(work, "all")
    data = os.path.join(all_users, "VemloEGEPersonal")
    os.makedirs(data)
    shutil.copy(os.path.join(packs, "Variants.ini"), os.path.join(data, "Variants.ini"))
    shutil.copytree(os.path.join(packs, "Variants"), os.path.join(data, "Variants"))
    return all_users, data


def write_settings(data, lines):
    """setting.ini as the station writes it: Windows-1251, CR LF."""
    with open(os.path.join(data, "setting.ini"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


def station_env(work, all_users, extra=None):
    """The station's environment: its own data, configuration and temporary
    folders below work, on the test display, seen on the accessibility bus."""
    env = dict(os.environ)
    env.update({
        "ALLUSERSPROFILE": all_users,
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_DATA_HOME": os.path.join(work, "xdg-data"),
        "TMPDIR": os.path.join(work, "tmp"),
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
    })
    env.update(extra or {})
    env.pop("QT_QPA_PLATFORM", None)
    os.makedirs(env["TMPDIR"])
    return env


def station_app(pyatspi, pid):
    """The application of process pid on the accessibility bus, or None."""
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def descendants(pyatspi, root, showing_only=True):
    """The controls below root, breadth first; only those on screen unless
    showing_only is False."""
    stack = [root]
    while stack:
        node = stack.pop(0)
        try:
            children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        except Exception:
            continue
        for c in children:
            if c is None:
                continue
            if showing_only:
                try:
                    if not c.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                except Exception:
                    continue
            yield c
            stack.append(c)
