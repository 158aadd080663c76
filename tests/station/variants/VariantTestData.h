#pragma once
// Shared fixtures for the variant tests: small JPEG pictures and a full
// variant record.

#include "VariantFormat.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace testdata {

// A small JPEG; every byte value 0..255 follows the end marker, so the
// picture chain has to carry all of them (0x98 included).
inline QByteArray jpeg(int seed, int w = 64, int h = 48)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((seed * 47) % 360, 180, 220));
    QPainter p(&img);
    p.setPen(Qt::black);
    p.drawEllipse(4 + seed % 10, 4, w / 2, h / 2);
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

inline void setPicture(VariantContent &c, int k, const QByteArray &bytes)
{
    c.PictureData[size_t(k - 1)] = bytes;
    c.Pictures[size_t(k - 1)] = bytes.isEmpty() ? QImage() : QImage::fromData(bytes, "JPEG");
}

// pictures: bit k-1 set = picture k present.
inline VariantContent variant(unsigned pictures = 0x3F)
{
    VariantContent c;
    c.Task1Text = QStringLiteral("Imagine that you are preparing a project with your friend.");
    c.ReadingText = QStringLiteral("Honey never spoils. Archaeologists have found pots of honey "
                                   "in ancient tombs — still edible «today».");
    c.Task2Text = QStringLiteral("Study the advertisement.");
    c.Task2Questions = {QStringLiteral("1) location"), QStringLiteral("2) price"),
                        QStringLiteral("3) discounts"), QStringLiteral("  4) opening hours  "),
                        QStringLiteral("5) Вопрос")};
    c.Task3Text = QStringLiteral("Choose one photo and describe it.");
    c.Task3Items = {QStringLiteral("where and when"), QStringLiteral("who"),
                    QStringLiteral("what is happening"), QStringLiteral(""),
                    QStringLiteral("why")};
    c.Task4Text = QStringLiteral("Compare and contrast the two photos.");
    c.Task4Items = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                    QStringLiteral("d"), QStringLiteral("e\u0098")};
    for (int k = 1; k <= kVariantPictureCount; ++k)
        if (pictures & (1u << (k - 1)))
            setPicture(c, k, jpeg(k));
    return c;
}

} // namespace testdata
