#include "ExamConfirmBox.h"

#include <QPushButton>

// The buttons are the box's own, not standard ones: a standard button takes
// its text from the platform theme, which is translated (and a language
// change would translate it again while the box is open).
ExamConfirmBox::ExamConfirmBox(const QString &text, QWidget *parent)
    : QMessageBox(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton, parent)
{
    setObjectName(QStringLiteral("ExamConfirmBox"));
    m_yes = addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    m_no = addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    m_yes->setObjectName(QStringLiteral("ExamConfirmYes"));
    m_no->setObjectName(QStringLiteral("ExamConfirmNo"));
    setDefaultButton(static_cast<QPushButton *>(m_yes));
    setEscapeButton(m_no);
}

void ExamConfirmBox::dismiss()
{
    if (isVisible())
        done(QMessageBox::No);
}

bool ExamConfirmBox::ask()
{
    exec();
    return clickedButton() == m_yes;
}
