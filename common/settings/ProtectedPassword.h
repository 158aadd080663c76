#pragma once
// The proxy password as setting.ini keeps it: sealed with a per-user key
// (libsodium's secretbox, the key in the user's configuration folder, mode
// 0600), or in the older plain Base64 form, which is still read.

#include <QString>

QString ProtectPassword(const QString &plain);
// Accepts the protected form and the plain Base64 form; anything that cannot
// be unprotected yields an empty password.
QString UnprotectPassword(const QString &stored);
