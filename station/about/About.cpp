#include "About.h"

#include "BuildSettings.h"
#include "HelpMenu.h"
#include "Param.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The picture on the left: a microphone on a badge with the exam's name.
QPixmap aboutPicture()
{
    QPixmap pm(200, 250);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 250);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x9c));
    g.setColorAt(1, QColor(0x0b, 0x24, 0x4f));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(10, 10, 180, 230), 18, 18);
    // microphone
    p.setBrush(QColor(0xf2, 0xf2, 0xf2));
    p.drawRoundedRect(QRectF(78, 40, 44, 80), 22, 22);
    QPen arc(QColor(0xf2, 0xf2, 0xf2), 6);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(64, 70, 72, 70), 180 * 16, 180 * 16);
    p.drawLine(QPointF(100, 140), QPointF(100, 160));
    p.drawLine(QPointF(84, 162), QPointF(116, 162));
    // caption
    p.setPen(Qt::white);
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPixelSize(30);
    p.setFont(f);
    p.drawText(QRectF(10, 172, 180, 36), Qt::AlignCenter, QStringLiteral("ЕГЭ"));
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRectF(10, 204, 180, 24), Qt::AlignCenter, QStringLiteral("English"));
    return pm;
}

QLabel *named(QLabel *l, const char *name)
{
    l->setObjectName(QLatin1String(name));
    l->setAccessibleName(l->text());
    return l;
}

} // namespace

QString TForm7::MakerSite()
{
    return QStringLiteral(VEMLO_MAKER_SITE);
}

TForm7::TForm7(const QString &settingsFile, QWidget *parent)
    : QDialog(parent), m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("О программе"));
    setModal(false);
    setFixedSize(686, 298);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(aboutPicture());
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setAccessibleName(QStringLiteral("VemloЕГЭ English"));
    root->addWidget(Image1);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("Bevel1"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    root->addWidget(divider);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(16, 8, 8, 8);
    Label1 = named(new QLabel(QStringLiteral("VemloЕГЭ English"), this), "Label1");
    QFont big = Label1->font();
    big.setPointSize(24);
    big.setBold(true);
    Label1->setFont(big);
    Label2 = named(new QLabel(QStringLiteral("персональный"), this), "Label2");
    QFont mid = Label2->font();
    mid.setPointSize(14);
    Label2->setFont(mid);
    Label2->setStyleSheet(QStringLiteral("color: navy;"));
    Label3 = named(new QLabel(QStringLiteral("Версия 1.2"), this), "Label3");
    Label6 = named(new QLabel(MakerSite(), this), "Label6");
    Label6->setStyleSheet(QStringLiteral("color: blue;"));
    Label6->setCursor(Qt::PointingHandCursor);
    Label6->setTextFormat(Qt::PlainText);
    Label6->setToolTip(MakerSite());
    Label6->installEventFilter(this);
    CheckBox1 = new QCheckBox(QStringLiteral("Проверять обновления программы автоматически"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setAccessibleName(CheckBox1->text());

    right->addWidget(Label1);
    right->addWidget(Label2);
    right->addSpacing(12);
    right->addWidget(Label3);
    right->addSpacing(12);
    right->addWidget(Label6);
    right->addStretch(1);
    right->addWidget(CheckBox1);
    root->addLayout(right, 1);

    // toggled, not clicked: every change of the box is written, also one
    // made by a screen reader's toggle action or by code. Showing the stored
    // value (FormShow) is no change and writes nothing.
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm7::CheckBox1Click);
}

void TForm7::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - rect().center());
    }
    FormShow();
}

void TForm7::FormShow()
{
    const QString v = IniReadString(m_settingsFile, QStringLiteral("options"), QStringLiteral("VerUpdate"),
                                    QStringLiteral("True"));
    m_showingStored = true;
    CheckBox1->setChecked(v == QLatin1String("True"));
    m_showingStored = false;
}

void TForm7::CheckBox1Click()
{
    if (m_showingStored)
        return;
    IniWriteString(m_settingsFile, QStringLiteral("options"), QStringLiteral("VerUpdate"),
                   CheckBox1->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

void TForm7::Label6Click()
{
    const QUrl url(MakerSite(), QUrl::StrictMode);
    // Only a web address is handed to the desktop.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        OpenUrlWithHandler(url);
}

bool TForm7::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == Label6 && ev->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(ev)->button() == Qt::LeftButton) {
        Label6Click();
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}
