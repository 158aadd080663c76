#include "ShellWidgets.h"

#include <QBoxLayout>
#include <QFrame>
#include <QPushButton>

namespace shellui {

QLabel *textLabel(const QString &text, int px, bool bold, bool underline)
{
    // No fixed accessible name: a label reads out its current text, and Qt
    // tells assistive technologies when it changes.
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    if (px > 0)
        f.setPixelSize(px);
    f.setBold(bold);
    f.setUnderline(underline);
    l->setFont(f);
    return l;
}

QLabel *pictureLabel(const char *name, QSize size, const QString &what)
{
    auto *l = new QLabel;
    l->setObjectName(QLatin1String(name));
    l->setAccessibleName(what);
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    l->setScaledContents(false);
    return l;
}

QSize pictureArea(QSize label)
{
    return label - QSize(2, 2);
}

QPixmap fittedPixmap(const QImage &img, QSize area)
{
    const bool fits = img.width() <= area.width() && img.height() <= area.height()
        && (img.width() == area.width() || img.height() == area.height());
    return QPixmap::fromImage(fits ? img : img.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void setPicture(QLabel *l, const QImage &img)
{
    if (img.isNull())
        return; // the page keeps what it showed before
    l->setPixmap(fittedPixmap(img, pictureArea(l->size())));
    l->setProperty("imageKey", img.cacheKey());
}

void PictureSetter::operator()(QLabel *l, const QImage &img)
{
    if (img.isNull())
        return;
    const auto key = qMakePair(img.cacheKey(), pictureArea(l->size()));
    auto it = m_made.find(key);
    if (it == m_made.end())
        it = m_made.insert(key, fittedPixmap(img, key.second));
    l->setPixmap(*it);
    l->setProperty("imageKey", img.cacheKey());
}

QPushButton *addButton(QLayout *l, const char *name, const QString &text)
{
    auto *b = new QPushButton(text);
    named(b, name, text);
    l->addWidget(b);
    return b;
}

std::pair<QPushButton *, QPushButton *> navRow(QVBoxLayout *v, const char *backName, const char *nextName)
{
    auto *h = new QHBoxLayout;
    h->addStretch(1);
    QPushButton *back = nullptr;
    if (backName)
        back = addButton(h, backName, QString::fromUtf8(kBackText));
    QPushButton *next = addButton(h, nextName, QString::fromUtf8(kNextText));
    v->addLayout(h);
    return std::make_pair(back, next);
}

} // namespace shellui
