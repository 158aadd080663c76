#pragma once
// Small builders the station's pages share: named controls, sized texts,
// framed pictures. Private to the shell library.

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <utility>

class QLayout;
class QPushButton;
class QVBoxLayout;

namespace shellui {

// objectName (the designer name) and, when given, the accessible name
template <typename W>
W *named(W *w, const char *objectName, const QString &access = QString())
{
    w->setObjectName(QLatin1String(objectName));
    if (!access.isEmpty())
        w->setAccessibleName(access);
    return w;
}

QLabel *textLabel(const QString &text, int px = 0, bool bold = false, bool underline = false);
// A framed picture; what: what it shows, as a screen reader says it.
QLabel *pictureLabel(const char *name, QSize size, const QString &what);
// A null image leaves the picture as it was.
void setPicture(QLabel *l, const QImage &img);
// The frame of a picture label takes one pixel each side.
QSize pictureArea(QSize label);

// Pictures for several labels: one pixmap per picture and label size, shared
// by every label of that size.
class PictureSetter {
public:
    void operator()(QLabel *l, const QImage &img);

private:
    QHash<QPair<qint64, QSize>, QPixmap> m_made;
};
QPushButton *addButton(QLayout *l, const char *name, const QString &text);
// A wizard page's foot: "<< Назад" (when backName is given) and "Далее >>" on the right.
std::pair<QPushButton *, QPushButton *> navRow(QVBoxLayout *v, const char *backName, const char *nextName);

// Room round a page's content: the header panel lies over its top.
inline constexpr QMargins kPageMargins{16, 58, 16, 10};

inline constexpr const char *kNextText = "Далее >>";
inline constexpr const char *kBackText = "<< Назад";

} // namespace shellui
