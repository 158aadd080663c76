#include "SessionBus.h"

#include <QtGlobal>

#include <sys/stat.h>

namespace {
const char kVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// a path that cannot exist: connecting fails at once, nothing is started
const char kNoBus[] = "unix:path=/dev/null/no-session-bus";
} // namespace

bool SessionBusReachable(const QByteArray &busAddressVariable, const QByteArray &runtimeDir)
{
    if (!busAddressVariable.isEmpty())
        return true;
    if (runtimeDir.isEmpty())
        return false;
    struct stat st;
    const QByteArray socket = runtimeDir + "/bus";
    return ::stat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

NoBusAutolaunchGuard::NoBusAutolaunchGuard()
{
    if (SessionBusReachable(qgetenv(kVariable), qgetenv("XDG_RUNTIME_DIR")))
        return;
    m_active = qputenv(kVariable, kNoBus);
}

NoBusAutolaunchGuard::~NoBusAutolaunchGuard()
{
    if (m_active && qgetenv(kVariable) == kNoBus)
        qunsetenv(kVariable);
}
