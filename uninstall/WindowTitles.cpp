#include "WindowTitles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

constexpr int kMaxTitle = 255;

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // a window may vanish while it is looked at
}

QString readTitle(Display *dpy, Window w, Atom netWmName, Atom utf8)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        QString t;
        if (type == utf8 && format == 8)
            t = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
        if (!t.isEmpty())
            return t;
    }
    XTextProperty prop{};
    if (XGetWMName(dpy, w, &prop) && prop.value) {
        QString t;
        char **list = nullptr;
        int n = 0;
        if (Xutf8TextPropertyToTextList(dpy, &prop, &list, &n) >= Success && list && n > 0)
            t = QString::fromUtf8(list[0]);
        else
            t = QString::fromLatin1(reinterpret_cast<const char *>(prop.value), int(prop.nitems));
        if (list)
            XFreeStringList(list);
        XFree(prop.value);
        return t;
    }
    return QString();
}

bool hasWmState(Display *dpy, Window w, Atom wmState)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const bool ok = XGetWindowProperty(dpy, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                       &after, &data)
                        == Success
                    && type != None;
    if (data)
        XFree(data);
    return ok;
}

QList<Window> children(Display *dpy, Window w)
{
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    QList<Window> out;
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            out << kids[i];
        if (kids)
            XFree(kids);
    }
    return out;
}

} // namespace

QList<TopLevelWindow> X11TopLevelWindows()
{
    QList<TopLevelWindow> out;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return out;
    std::unique_ptr<Display, int (*)(Display *)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
    if (!dpy)
        return out;
    auto *old = XSetErrorHandler(ignoreErrors);
    const Atom netWmName = XInternAtom(dpy.get(), "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy.get(), "UTF8_STRING", False);
    const Atom wmState = XInternAtom(dpy.get(), "WM_STATE", False);

    auto add = [&](Window w) {
        const QString title = readTitle(dpy.get(), w, netWmName, utf8);
        if (title.isEmpty())
            return;
        Window owner = None;
        TopLevelWindow t;
        t.title = title.left(kMaxTitle);
        t.hasOwner = XGetTransientForHint(dpy.get(), w, &owner) && owner != None;
        out << t;
    };
    // Children of the root are the top-level windows; under a reparenting
    // window manager they are frames, and the program's window, the one with
    // WM_STATE, lies inside.
    for (Window w : children(dpy.get(), DefaultRootWindow(dpy.get()))) {
        if (hasWmState(dpy.get(), w, wmState) || !readTitle(dpy.get(), w, netWmName, utf8).isEmpty()) {
            add(w);
            continue;
        }
        for (Window c : children(dpy.get(), w))
            if (hasWmState(dpy.get(), c, wmState))
                add(c);
    }
    XSync(dpy.get(), False);
    XSetErrorHandler(old);
    return out;
}

bool DetectWindowVemloOGEEGE(const QList<TopLevelWindow> &windows)
{
    for (const TopLevelWindow &w : windows) {
        if (w.hasOwner || w.title.isEmpty())
            continue;
        const QString t = w.title.left(kMaxTitle);
        if (t.contains(QStringLiteral("VemloЕГЭ English Персональный"))
            && !t.contains(QStringLiteral("Удаление VemloЕГЭ")))
            return true;
    }
    return false;
}
