#include "NetMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace {
NetMessageHandler &handlerSlot()
{
    static NetMessageHandler h;
    return h;
}
} // namespace

void SetNetMessageHandler(NetMessageHandler handler)
{
    handlerSlot() = std::move(handler);
}

bool ShowNetMessage(NetMsgKind kind, const QString &caption, const QString &text)
{
    if (handlerSlot())
        return handlerSlot()(kind, caption, text);
    QWidget *owner = QApplication::activeWindow();
    switch (kind) {
    case NetMsgKind::Error:
        QMessageBox::critical(owner, caption, text, QMessageBox::Ok);
        return true;
    case NetMsgKind::Information:
        QMessageBox::information(owner, caption, text, QMessageBox::Ok);
        return true;
    case NetMsgKind::Question:
        return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }
    return true;
}
