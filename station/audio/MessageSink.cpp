#include "MessageSink.h"

#include <QApplication>

namespace {
AudioMessageHandler &handler()
{
    static AudioMessageHandler h;
    return h;
}
} // namespace

void SetAudioMessageHandler(AudioMessageHandler h)
{
    handler() = std::move(h);
}

void ShowAudioMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    if (handler()) {
        handler()(icon, caption, text);
        return;
    }
    QMessageBox box(icon, caption.isEmpty() ? QApplication::applicationName() : caption, text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}
