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
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case NetMsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case NetMsgKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case NetMsgKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    }
    // The owner may be a window held disabled while the network steps run;
    // the box itself must still take the answer.
    box.setEnabled(true);
    const int answer = box.exec();
    return kind != NetMsgKind::Question || answer == QMessageBox::Yes;
}
