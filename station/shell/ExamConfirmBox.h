#pragma once
// The exam's question box ("Confirm" with Yes and No): English, as the
// exam pages are, whatever translations the program has installed for its
// Russian windows.

#include <QMessageBox>

class QWidget;

class ExamConfirmBox : public QMessageBox {
    Q_OBJECT
public:
    ExamConfirmBox(const QString &text, QWidget *parent);

    QAbstractButton *yesButton() const { return m_yes; }
    QAbstractButton *noButton() const { return m_no; }
    // Closes an open box as if No had been pressed.
    void dismiss();
    // Shows the box modally; true when the student pressed Yes.
    bool ask();

private:
    QAbstractButton *m_yes;
    QAbstractButton *m_no;
};
