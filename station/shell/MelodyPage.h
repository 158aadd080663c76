#pragma once
// Wizard page 2, "Выбор фоновой мелодии": the place of the melody panel
// (until it comes: the four choices as radio buttons), back and next.

#include <QWidget>

class QRadioButton;

class MelodyPage : public QWidget {
    Q_OBJECT
public:
    MelodyPage();
    // The melody panel of the sound part takes the place of the fallback.
    void setMelodyPanel(QWidget *panel);
    // The melody checked on the fallback: 0 none, 1..3.
    int checkedMelody() const;

signals:
    void backRequested();
    void nextRequested();

private:
    QWidget *m_panelArea = nullptr;
    QWidget *m_fallback = nullptr;
    QRadioButton *m_choices[4] = {}; // "Мелодия 1".."Мелодия 3", "Без мелодии"
};
