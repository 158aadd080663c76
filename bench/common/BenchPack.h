#pragma once
// Variant packs of a chosen picture size for the benchmarks: six photo-like
// JPEGs (gradients with grain, quality 90) sized so that together they take
// about the given number of megabytes.

#include "VariantFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace benchpack {

inline QByteArray photoJpeg(int seed, double megapixels)
{
    const int w = std::max(64, int(std::sqrt(megapixels * 1e6 * 4 / 3)));
    const int h = w * 3 / 4;
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(48));
            line[x] = qRgb((x * 255 / w + n + seed * 40) & 255, (y * 255 / h + n) & 255,
                           ((x + y) * 128 / (w + h) + n * 2) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return bytes;
}

// Writes dir/<mb>MB/<n>.vrfp (entry "<n>.vrf") and returns its path.
inline QString makePack(const QString &dir, double totalMb, char n = '1')
{
    VariantContent c;
    c.Task1Text = QStringLiteral("Imagine that you are preparing a project with your friend.");
    c.ReadingText = QString(QStringLiteral("Honey never spoils, as archaeologists found. ")).repeated(20);
    c.Task2Text = QStringLiteral("Study the advertisement.");
    c.Task3Text = QStringLiteral("Choose one photo and describe it.");
    c.Task4Text = QStringLiteral("Compare and contrast the two photos.");
    for (int i = 0; i < 5; ++i) {
        c.Task2Questions[size_t(i)] = QStringLiteral("%1) question").arg(i + 1);
        c.Task3Items[size_t(i)] = QStringLiteral("item %1").arg(i + 1);
        c.Task4Items[size_t(i)] = QStringLiteral("point %1").arg(i + 1);
    }
    // bytes per megapixel of this kind of picture, from a small sample
    const double perMp = double(photoJpeg(1, 0.25).size()) / 0.25;
    const double mp = totalMb * 1024 * 1024 / 6 / perMp;
    for (int k = 1; k <= kVariantPictureCount; ++k)
        c.PictureData[size_t(k - 1)] = photoJpeg(k, mp);
    const QString sub = dir + QStringLiteral("/%1MB").arg(totalMb);
    QDir().mkpath(sub);
    const QString base = sub + QLatin1Char('/') + QLatin1Char(n);
    SaveVariant(c, base + QStringLiteral(".vrf"));
    PackVariantFile(base + QStringLiteral(".vrf"), base + QStringLiteral(".vrfp"));
    QFile::remove(base + QStringLiteral(".vrf"));
    return base + QStringLiteral(".vrfp");
}

} // namespace benchpack
