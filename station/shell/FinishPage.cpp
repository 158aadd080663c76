#include "FinishPage.h"

#include "ShellWidgets.h"
#include "ReadingCheckPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace shellui;

FinishPage::FinishPage()
{
    auto *v = new QVBoxLayout(this);
    m_title = textLabel(QStringLiteral("Поздравляем! Тестирование закончено."), 18, true);
    m_title->setObjectName(QStringLiteral("Label89"));
    v->addWidget(m_title);
    m_rowsArea = new QWidget;
    m_rowsArea->setObjectName(QStringLiteral("AnswerRowsArea"));
    auto *rl = new QVBoxLayout(m_rowsArea);
    rl->setContentsMargins(0, 0, 0, 0);
    m_lengthRows = new QWidget;
    auto *grid = new QGridLayout(m_lengthRows);
    for (int i = 0; i < kAnswers; ++i) {
        grid->addWidget(textLabel(QStringLiteral("Ответ %1").arg(i + 1), 14), i, 0);
        auto *l =
            named(new QLabel(QStringLiteral("00:00")), qPrintable(QStringLiteral("Label%1").arg(90 + i)),
                  QStringLiteral("Длительность ответа %1").arg(i + 1));
        QPalette gp = l->palette();
        gp.setColor(QPalette::WindowText, Qt::gray);
        l->setPalette(gp);
        grid->addWidget(l, i, 1);
    }
    rl->addWidget(m_lengthRows);
    v->addWidget(m_rowsArea, 1);
    // what each answer held, in one short line per answer
    auto *figures = new QVBoxLayout;
    figures->setSpacing(0);
    for (int i = 0; i < kAnswers; ++i) {
        m_figures[i] =
            named(textLabel(QString(), 12), qPrintable(QStringLiteral("AnswerFigures%1").arg(i + 1)));
        m_figures[i]->setStyleSheet(QStringLiteral("color: #404040;"));
        figures->addWidget(m_figures[i]);
    }
    v->addLayout(figures);
    m_readingCheck = new ReadingCheckPanel;
    v->addWidget(m_readingCheck);
    connect(m_readingCheck, &ReadingCheckPanel::textRequested, this, &FinishPage::readingTextRequested);
    m_playbackLine = textLabel(QStringLiteral("Вы можете прослушать свои ответы."), 14);
    m_playbackLine->setObjectName(QStringLiteral("Label94"));
    v->addWidget(m_playbackLine);
    auto *buttons = new QHBoxLayout;
    m_bundleLine = named(textLabel(QString(), 12), "BundleLine");
    m_bundleLine->setWordWrap(true);
    buttons->addWidget(m_bundleLine, 1);
    auto *save = new QPushButton(QStringLiteral("Сохранить для учителя…"));
    named(save, "SaveBundleButton", save->text());
    buttons->addWidget(save);
    auto *end = new QPushButton(QStringLiteral("Завершить"));
    named(end, "Button20", end->text());
    buttons->addWidget(end);
    v->addLayout(buttons);
    // "Завершить" stays first in the focus chain, as before the save button came
    setTabOrder(end, save);
    connect(save, &QPushButton::clicked, this, &FinishPage::saveBundleRequested);
    connect(end, &QPushButton::clicked, this, &FinishPage::endRequested);
}

void FinishPage::setAnswerRowsPanel(QWidget *panel)
{
    if (!panel)
        return;
    delete m_lengthRows;
    m_lengthRows = nullptr;
    m_rowsArea->layout()->addWidget(panel);
    if (panel->findChild<QLabel *>(QStringLiteral("FinishTitle")))
        m_title->hide();
    if (panel->findChild<QLabel *>(QStringLiteral("FinishHint")))
        m_playbackLine->hide();
}

void FinishPage::showAnswerLength(int i, const QString &text)
{
    // the row's length label: the page's own, or the playback panel's of that name
    if (QLabel *l = findChild<QLabel *>(QStringLiteral("Label%1").arg(90 + i)))
        l->setText(text);
}

void FinishPage::showAnswerFigures(int i, const QString &text, const QString &spoken)
{
    m_figures[i]->setText(text);
    m_figures[i]->setAccessibleName(spoken);
}

void FinishPage::clearAnswerFigures(int from)
{
    for (int i = from; i < kAnswers; ++i)
        m_figures[i]->clear();
}

void FinishPage::showBundleLine(const QString &text)
{
    m_bundleLine->setText(text);
}
