#pragma once
// The station's own boxes and file dialogs: Qt's message boxes, file
// dialogs and the desktop's programs for folders and pages.

#include "StationDialogs.h"

#include <QPointer>

class ExamConfirmBox;

class WidgetDialogs final : public StationDialogs {
public:
    bool ask(QWidget *parent, const QString &title, const QString &text) override;
    void error(QWidget *parent, const QString &title, const QString &text) override;
    bool confirmExam(QWidget *parent, const QString &text) override;
    void dismissExamConfirm() override;
    void info(QWidget *parent, const QString &title, const QString &text) override;
    QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested) override;
    QString chooseFolder(QWidget *parent, const QString &title, const QString &startDir) override;
    bool openUrl(const QUrl &url) override;

private:
    QPointer<ExamConfirmBox> m_examConfirm;
};
