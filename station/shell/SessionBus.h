#pragma once
// Whether a D-Bus session bus can be reached without starting one. With no
// DBUS_SESSION_BUS_ADDRESS and no socket at $XDG_RUNTIME_DIR/bus, libdbus
// would try to launch a bus ("autolaunch"), which costs the start-up a
// search for dbus-launch through the whole PATH and, where it exists, a new
// bus process nobody asked for.

#include <QByteArray>

bool SessionBusReachable(const QByteArray &busAddressVariable, const QByteArray &runtimeDir);

// For the program's start: while it lives, a missing session bus is named
// as an address that fails at once, so Qt's accessibility bridge gives up
// instead of autolaunching. The variable is restored when it ends (before
// the program starts other programs). Does nothing when a bus is reachable.
class NoBusAutolaunchGuard {
public:
    NoBusAutolaunchGuard();
    ~NoBusAutolaunchGuard();
    NoBusAutolaunchGuard(const NoBusAutolaunchGuard &) = delete;
    NoBusAutolaunchGuard &operator=(const NoBusAutolaunchGuard &) = delete;
    bool active() const { return m_active; }

private:
    bool m_active = false;
};
