#pragma once
// What the network dialog accepts in its number fields before anything is
// stored. A proxy port is a whole number from 1 to 65535, written with the
// digits 0 to 9 only (at most five of them, so that it reads back as typed).

#include <QString>

bool IsProxyPort(const QString &text);
// The message for a port that is not accepted: it names the field and the
// allowed range. Empty for an accepted port.
QString ProxyPortMessage(const QString &text);
