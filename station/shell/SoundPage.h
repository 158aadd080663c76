#pragma once
// Wizard page 1, "Настройка звука": the place of the sound device panel
// (until it comes: a level gauge and "Протестировать запись"), a warning
// about USB headsets, back and next.

#include <QWidget>

class SoundPage : public QWidget {
    Q_OBJECT
public:
    SoundPage();
    // The device panel of the sound part takes the place of the fallback.
    void setDevicePanel(QWidget *panel);

signals:
    void soundCheckRequested();
    void backRequested();
    void nextRequested();

private:
    QWidget *m_panelArea = nullptr;
    QWidget *m_fallback = nullptr; // level gauge Gauge1 and the test button
};
