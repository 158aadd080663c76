#include "StationHeader.h"

#include "ShellWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

using shellui::named;

StationHeader::StationHeader(QWidget *parent)
    : QFrame(parent), m_title(named(new QLabel, "Label118")),
      m_clock(named(new QLabel, "Image33", QStringLiteral("Часы"))), m_preparation(named(new QLabel, "Label119")),
      m_answer(named(new QLabel, "Label120"))
{
    setObjectName(QStringLiteral("Panel1"));
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Заголовок"));
    // The white header keeps dark text under any palette (a dark desktop
    // theme would otherwise draw white on white).
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);
    setFixedSize(824, 50);
    auto *hl = new QHBoxLayout(this);
    hl->setContentsMargins(10, 4, 10, 4);
    QFont tf = m_title->font();
    tf.setPixelSize(21);
    m_title->setFont(tf);
    QFont df = m_preparation->font();
    df.setPixelSize(16);
    m_preparation->setFont(df);
    m_answer->setFont(df);
    hl->addWidget(m_title, 1);
    hl->addWidget(m_clock);
    hl->addWidget(m_preparation);
    hl->addSpacing(12);
    hl->addWidget(m_answer);
}

void StationHeader::setTitle(const QString &text)
{
    m_title->setText(text);
}

QString StationHeader::title() const
{
    return m_title->text();
}

void StationHeader::setTimes(const QString &preparation, const QString &answer)
{
    m_preparation->setText(preparation);
    m_answer->setText(answer);
}

void StationHeader::showExamClock(bool shown)
{
    m_clock->setVisible(shown);
    m_preparation->setVisible(shown);
    m_answer->setVisible(shown);
}

void StationHeader::setClockPicture(const QPixmap &picture)
{
    m_clock->setPixmap(picture);
}
