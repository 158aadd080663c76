#pragma once
// Starting a program as a whole process for a bench and telling its
// windows apart on the X display: the benches that time a station from
// fork to a window of its own.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// The _NET_WM_PID of a top-level window; -1 when it has none.
inline long windowPid(Display *dpy, Window w)
{
    static const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data)
            == Success
        && data && n == 1 && format == 32)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// Starts exe with env in a process group of its own, its output to
// /dev/null; the child's pid.
inline pid_t startQuiet(const char *exe, char **env)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        char *argv[] = {const_cast<char *>(exe), nullptr};
        execve(exe, argv, env);
        _exit(127);
    }
    return pid;
}

// Ends the child's whole process group and reaps the child.
inline void stopGroup(pid_t pid)
{
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace bench
