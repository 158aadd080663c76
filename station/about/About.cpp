#include "About.h"

#include "BuildSettings.h"
#include "HelpMenu.h"
#include "IniFile.h"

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

QString AboutDialog::MakerSite()
{
    return QStringLiteral(VEMLO_MAKER_SITE);
}

AboutDialog::AboutDialog(const QString &settingsFile, QWidget *parent)
    : QDialog(parent), m_settingsFile(settingsFile)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("О программе"));
    setModal(false);
    setFixedSize(686, 298);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);

    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("Image1"));
    pictureLabel->setPixmap(aboutPicture());
    pictureLabel->setAlignment(Qt::AlignCenter);
    pictureLabel->setAccessibleName(QStringLiteral("VemloЕГЭ English"));
    root->addWidget(pictureLabel);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("Bevel1"));
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    root->addWidget(divider);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(16, 8, 8, 8);
    productNameLabel = named(new QLabel(QStringLiteral("VemloЕГЭ English"), this), "Label1");
    QFont big = productNameLabel->font();
    big.setPointSize(24);
    big.setBold(true);
    productNameLabel->setFont(big);
    editionLabel = named(new QLabel(QStringLiteral("персональный"), this), "Label2");
    QFont mid = editionLabel->font();
    mid.setPointSize(14);
    editionLabel->setFont(mid);
    editionLabel->setStyleSheet(QStringLiteral("color: navy;"));
    versionLabel = named(new QLabel(QStringLiteral("Версия 1.2"), this), "Label3");
    makerSiteLink = named(new QLabel(MakerSite(), this), "Label6");
    makerSiteLink->setStyleSheet(QStringLiteral("color: blue;"));
    makerSiteLink->setCursor(Qt::PointingHandCursor);
    makerSiteLink->setTextFormat(Qt::PlainText);
    makerSiteLink->setToolTip(MakerSite());
    makerSiteLink->installEventFilter(this);
    autoUpdateBox = new QCheckBox(QStringLiteral("Проверять обновления программы автоматически"), this);
    autoUpdateBox->setObjectName(QStringLiteral("CheckBox1"));
    autoUpdateBox->setAccessibleName(autoUpdateBox->text());

    right->addWidget(productNameLabel);
    right->addWidget(editionLabel);
    right->addSpacing(12);
    right->addWidget(versionLabel);
    right->addSpacing(12);
    right->addWidget(makerSiteLink);
    right->addStretch(1);
    right->addWidget(autoUpdateBox);
    root->addLayout(right, 1);

    // toggled, not clicked: every change of the box is written, also one
    // made by a screen reader's toggle action or by code. Showing the stored
    // value (showStoredAutoUpdate) is no change and writes nothing.
    connect(autoUpdateBox, &QCheckBox::toggled, this, &AboutDialog::storeAutoUpdate);
}

void AboutDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        move(avail.center() - rect().center());
    }
    showStoredAutoUpdate();
}

void AboutDialog::showStoredAutoUpdate()
{
    const QString v = IniReadString(m_settingsFile, QStringLiteral("options"), QStringLiteral("VerUpdate"),
                                    QStringLiteral("True"));
    m_showingStored = true;
    autoUpdateBox->setChecked(v == QLatin1String("True"));
    m_showingStored = false;
}

void AboutDialog::storeAutoUpdate()
{
    if (m_showingStored)
        return;
    IniWriteString(m_settingsFile, QStringLiteral("options"), QStringLiteral("VerUpdate"),
                   autoUpdateBox->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

void AboutDialog::openMakerSite()
{
    const QUrl url(MakerSite(), QUrl::StrictMode);
    // Only a web address is handed to the desktop.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        OpenUrlWithHandler(url);
}

bool AboutDialog::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == makerSiteLink && ev->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(ev)->button() == Qt::LeftButton) {
        openMakerSite();
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}
