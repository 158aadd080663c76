#include "SoundPage.h"

#include "ShellWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace shellui;

SoundPage::SoundPage()
{
    auto *v = new QVBoxLayout(this);
    v->addWidget(textLabel(QStringLiteral("Настройка звука"), 16, true, true));
    m_panelArea = new QWidget;
    m_panelArea->setObjectName(QStringLiteral("SoundArea"));
    auto *sl = new QVBoxLayout(m_panelArea);
    sl->setContentsMargins(0, 0, 0, 0);
    m_fallback = new QWidget;
    auto *pl = new QHBoxLayout(m_fallback);
    auto *gauge = named(new QProgressBar, "Gauge1", QStringLiteral("Уровень микрофона"));
    gauge->setOrientation(Qt::Vertical);
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    pl->addWidget(gauge);
    pl->addStretch(1);
    auto *test = new QPushButton(QStringLiteral("Протестировать запись"));
    named(test, "Button9", test->text());
    pl->addWidget(test);
    connect(test, &QPushButton::clicked, this, &SoundPage::soundCheckRequested);
    sl->addWidget(m_fallback);
    v->addWidget(m_panelArea, 1);

    const QString warn = QStringLiteral(
        "Если вы используете гарнитуру, подключаемую через порт USB, производите выбор устройста для "
        "записи и вопроизведения в настройках звука вашей системы (раздел \"Звук\" параметров рабочего "
        "стола). Задайте устройста для записи и воспроизведения ДО запуска станции записи ответов "
        "VemloЕГЭ English.");
    auto *box =
        named(new QGroupBox(QStringLiteral("Внимание!")), "GroupBoxWarning", QStringLiteral("Внимание!"));
    QPalette wp = box->palette();
    wp.setColor(QPalette::WindowText, Qt::red);
    box->setPalette(wp);
    auto *bl = new QVBoxLayout(box);
    auto *wl = textLabel(warn);
    wl->setObjectName(QStringLiteral("LabelWarning"));
    wl->setPalette(wp);
    bl->addWidget(wl);
    v->addWidget(box);
    auto [back, next] = navRow(v, "Button7", "Button6");
    connect(next, &QPushButton::clicked, this, &SoundPage::nextRequested);
    connect(back, &QPushButton::clicked, this, &SoundPage::backRequested);
}

void SoundPage::setDevicePanel(QWidget *panel)
{
    if (!panel)
        return;
    // the fallback holds its own Gauge1 and test button; the panel brings its own
    delete m_fallback;
    m_fallback = nullptr;
    m_panelArea->layout()->addWidget(panel);
}
