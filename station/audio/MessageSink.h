#pragma once
// How the audio widgets show their message boxes. The default shows a
// QMessageBox; tests install a function that records the texts.

#include <QMessageBox>
#include <QString>
#include <functional>

using AudioMessageHandler =
    std::function<void(QMessageBox::Icon icon, const QString &caption, const QString &text)>;

void SetAudioMessageHandler(AudioMessageHandler handler); // empty restores the default
void ShowAudioMessage(QMessageBox::Icon icon, const QString &caption, const QString &text);
