#include "MelodyPage.h"

#include "ShellWidgets.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace shellui;

MelodyPage::MelodyPage()
{
    auto *v = new QVBoxLayout(this);
    v->addWidget(textLabel(QStringLiteral("Выбор фоновой мелодии"), 16, true, true));
    m_panelArea = new QWidget;
    m_panelArea->setObjectName(QStringLiteral("MelodyArea"));
    auto *ml = new QVBoxLayout(m_panelArea);
    ml->setContentsMargins(0, 0, 0, 0);
    m_fallback = new QWidget;
    auto *pl = new QVBoxLayout(m_fallback);
    const char *texts[4] = {"Мелодия 1", "Мелодия 2", "Мелодия 3", "Без мелодии"};
    const char *names[4] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"};
    auto *group = new QButtonGroup(m_fallback);
    for (int i = 0; i < 4; ++i) {
        m_choices[i] =
            named(new QRadioButton(QString::fromUtf8(texts[i])), names[i], QString::fromUtf8(texts[i]));
        group->addButton(m_choices[i]);
        pl->addWidget(m_choices[i]);
    }
    m_choices[0]->setChecked(true);
    ml->addWidget(m_fallback);
    v->addWidget(m_panelArea, 1);
    auto [back, next] = navRow(v, "Button10", "Button8");
    connect(back, &QPushButton::clicked, this, &MelodyPage::backRequested);
    connect(next, &QPushButton::clicked, this, &MelodyPage::nextRequested);
}

void MelodyPage::setMelodyPanel(QWidget *panel)
{
    if (!panel)
        return;
    delete m_fallback;
    m_fallback = nullptr;
    for (auto &r : m_choices)
        r = nullptr;
    m_panelArea->layout()->addWidget(panel);
}

int MelodyPage::checkedMelody() const
{
    for (int i = 0; i < 3; ++i)
        if (m_choices[i] && m_choices[i]->isChecked())
            return i + 1;
    return 0;
}
