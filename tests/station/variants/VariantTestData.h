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

// A WAV file of a sine tone: 16-bit PCM unless bits says otherwise.
inline QByteArray wav(int ms, int channels = 1, int rate = 44100, int bits = 16, int tag = 1)
{
    const int frames = int(qint64(rate) * ms / 1000);
    const int align = channels * bits / 8;
    QByteArray data(qsizetype(frames) * align, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            const int v = int(8000 * ((i / 50) % 2 ? 1 : -1)) * (ch + 1) / channels;
            char *at = data.data() + qsizetype(i) * align + ch * (bits / 8);
            if (bits == 16) {
                at[0] = char(v & 0xFF);
                at[1] = char((v >> 8) & 0xFF);
            } else {
                at[0] = char(128 + v / 256);
            }
        }
    const auto le = [](quint32 v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    const auto le32 = [&](quint32 v) { return le(v, 4); };
    const auto le16 = [&](quint32 v) { return le(v, 2); };
    QByteArray out = "RIFF" + le32(quint32(36 + data.size())) + "WAVE";
    out += "fmt " + le32(16) + le16(quint32(tag)) + le16(quint32(channels)) + le32(quint32(rate))
         + le32(quint32(rate * align)) + le16(quint32(align)) + le16(quint32(bits));
    out += "data" + le32(quint32(data.size())) + data;
    return out;
}

// A 2022 variant. pictures: bit k-1 = picture k (only 1, 5, 6 exist in this
// format); audio: bit i = interview question i+1 has audio.
inline VariantContent variant2022(unsigned pictures = 0x31, unsigned audio = 0x1F)
{
    VariantContent c;
    c.Format = ExamFormat::Y2022;
    c.Task1Text = QStringLiteral("Read the text aloud.");
    c.ReadingText = QStringLiteral("Octopuses change colour in less than a second — «fast».");
    c.Task2Text = QStringLiteral("Study the advertisement and ask four direct questions.");
    c.Task2Questions = {QStringLiteral("1) location"), QStringLiteral(" 2) age "), QStringLiteral(""),
                        QStringLiteral("4) Цена"), QString()};
    c.Task3Text = QStringLiteral("You are taking part in an interview.");
    c.InterviewQuestions = {QStringLiteral("How often do you do sport?"), QStringLiteral("Audio:"),
                            QStringLiteral("<End"), QStringLiteral("Question 5:"), QStringLiteral("Why\u0098?")};
    c.Task4Text = QStringLiteral("Your project: ways of travelling.");
    c.Task4Items = {QStringLiteral("explain the choice"), QStringLiteral("advantages"),
                    QStringLiteral("drawbacks"), QStringLiteral("your opinion"), QString()};
    for (int k : {1, 5, 6})
        if (pictures & (1u << (k - 1)))
            setPicture(c, k, jpeg(k));
    for (int i = 0; i < 5; ++i)
        if (audio & (1u << i))
            c.InterviewAudio[size_t(i)] = wav(200 + 100 * i);
    return c;
}

} // namespace testdata
