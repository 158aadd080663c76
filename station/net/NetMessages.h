#pragma once
// Message boxes of the network windows. Tests replace the handler to read the
// texts and to answer questions without a user.

#include <QString>
#include <functional>

enum class NetMsgKind {
    Error,       // error icon, OK
    Information, // information icon, OK
    Question     // question icon, Yes and No
};

// Returns true for Yes (questions); the other kinds return true.
using NetMessageHandler =
    std::function<bool(NetMsgKind kind, const QString &caption, const QString &text)>;

// A null handler restores the real message boxes.
void SetNetMessageHandler(NetMessageHandler handler);
bool ShowNetMessage(NetMsgKind kind, const QString &caption, const QString &text);
