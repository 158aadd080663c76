#include "WidgetDialogs.h"

#include "ExamConfirmBox.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

bool WidgetDialogs::ask(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

void WidgetDialogs::error(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text);
}

bool WidgetDialogs::confirmExam(QWidget *parent, const QString &text)
{
    // the box goes with its phase (dismissExamConfirm), and with its parent
    QPointer<ExamConfirmBox> box = new ExamConfirmBox(text, parent);
    m_examConfirm = box;
    const bool yes = box->ask();
    delete box;
    return yes;
}

void WidgetDialogs::dismissExamConfirm()
{
    if (m_examConfirm)
        m_examConfirm->dismiss();
}

void WidgetDialogs::info(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

QString WidgetDialogs::chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested)
{
    return QFileDialog::getSaveFileName(parent, title, suggested, QStringLiteral("Архив ZIP (*.zip)"));
}

QString WidgetDialogs::chooseFolder(QWidget *parent, const QString &title, const QString &startDir)
{
    return QFileDialog::getExistingDirectory(parent, title, startDir);
}

bool WidgetDialogs::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
