// Writing variant files: the classic layout and the 2022 one, in
// Windows-1251 with CR LF line breaks and Base64 lines of 76 characters.

#include "VariantFormat.h"
#include "VariantInternal.h"

#include "Cp1251.h"

#include <QSaveFile>

#include <algorithm>

using namespace variantformat;

namespace {

class Writer {
public:
    QByteArray out;

    void line(QByteArrayView bytes)
    {
        out.append(bytes);
        out.append("\r\n");
    }

    QByteArray encode(const QString &text, const QString &what)
    {
        if (text.contains(u'\n') || text.contains(u'\r'))
            fail(Kind::BadContent, QStringLiteral("the %1 holds a line break").arg(what),
                 QStringLiteral("текст содержит перевод строки"));
        QByteArray bytes;
        bytes.reserve(text.size());
        for (const char32_t c : text.toUcs4()) {
            const int b = UnicodeToCp1251(c);
            if (b < 0)
                fail(Kind::BadContent,
                     QStringLiteral("the %1 holds the character U+%2, which Windows-1251 lacks")
                         .arg(what)
                         .arg(uint(c), 4, 16, QLatin1Char('0')),
                     QStringLiteral("текст содержит символ, которого нет в кодировке Windows-1251"));
            bytes.append(char(b));
        }
        return bytes;
    }

    void text(const QString &value, const char *terminator, const char *what)
    {
        const QByteArray bytes = encode(value, QLatin1String(what));
        if (bytes == terminator)
            fail(Kind::BadContent,
                 QStringLiteral("the %1 equals its terminator \"%2\"")
                     .arg(QLatin1String(what), QLatin1String(terminator)),
                 QStringLiteral("текст совпадает со строкой-ограничителем"));
        if (!bytes.isEmpty())
            line(bytes);
        line(terminator);
    }

    void pairs(const std::array<QString, 5> &items, const char *label, const char *what)
    {
        for (int i = 0; i < 5; ++i) {
            line(QByteArray(label) + QByteArray::number(i + 1) + ':');
            line(encode(items[size_t(i)], QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1)));
        }
    }

    void data(const QByteArray &jpeg)
    {
        const QByteArray b64 = EncodePictureText(jpeg);
        for (qsizetype i = 0; i < b64.size(); i += 76)
            line(QByteArrayView(b64).sliced(i, std::min<qsizetype>(76, b64.size() - i)));
    }

    // "Yes" + data + terminator, or a flag and fillers that read as absent.
    void picture(const VariantContent &c, int k, const char *terminator, int fillers)
    {
        if (c.hasPicture(k)) {
            line("Yes");
            data(c.pictureData(k));
            line(terminator);
            return;
        }
        line("No");
        for (int i = 1; i < fillers; ++i)
            line("-");
        line(terminator);
    }
};

} // namespace

namespace {

// The 2022 layout (see runY2022 in the reader).
QByteArray serializeY2022(const VariantContent &c)
{
    const auto refuse = [](const QString &what) {
        fail(Kind::BadContent, QStringLiteral("a 2022 variant has no %1").arg(what),
             QStringLiteral("в варианте формата 2022 года нет поля: %1").arg(what));
    };
    if (!c.Task2Questions[4].isEmpty())
        refuse(QStringLiteral("fifth task 2 key point"));
    if (!c.Task4Items[4].isEmpty())
        refuse(QStringLiteral("fifth task 4 plan item"));
    for (int i = 0; i < 5; ++i)
        if (!c.Task3Items[size_t(i)].isEmpty())
            refuse(QStringLiteral("task 3 plan"));
    for (int k = 2; k <= 4; ++k)
        if (c.hasPicture(k))
            refuse(QStringLiteral("task 3 photos"));

    static constexpr const char *kEnd = "<End";
    Writer w;
    const auto text = [&](const QString &value, const char *what) {
        const QByteArray bytes = w.encode(value, QLatin1String(what));
        if (bytes == kEnd)
            fail(Kind::BadContent,
                 QStringLiteral("the %1 equals its terminator \"%2\"")
                     .arg(QLatin1String(what), QLatin1String(kEnd)),
                 QStringLiteral("текст совпадает со строкой-ограничителем"));
        if (!bytes.isEmpty())
            w.line(bytes);
        w.line(kEnd);
    };
    const auto picture = [&](int k) {
        if (!c.hasPicture(k)) {
            w.line("No");
            return;
        }
        w.line("Yes");
        w.data(c.pictureData(k));
        w.line(kEnd);
    };

    w.line(QByteArray(kVariantFormatMarker) + '2');
    w.line("Task 1:");
    text(c.Task1Text, "task 1 wording");
    w.line("Text:");
    text(c.ReadingText, "reading text");
    w.line("Task 2:");
    text(c.Task2Text, "task 2 wording");
    for (int i = 0; i < 4; ++i) {
        w.line(QByteArray("Point ") + QByteArray::number(i + 1) + ':');
        w.line(w.encode(c.Task2Questions[size_t(i)], QStringLiteral("task 2 key point %1").arg(i + 1)));
    }
    w.line("Advertisement:");
    picture(1);
    w.line("Task 3:");
    text(c.Task3Text, "task 3 wording");
    for (int i = 0; i < 5; ++i) {
        w.line(QByteArray("Question ") + QByteArray::number(i + 1) + ':');
        w.line(w.encode(c.InterviewQuestions[size_t(i)], QStringLiteral("interview question %1").arg(i + 1)));
        w.line("Audio:");
        const QByteArray &wav = c.InterviewAudio[size_t(i)];
        if (wav.isEmpty()) {
            w.line("No");
            continue;
        }
        const QString problem = InterviewAudioProblem(wav);
        if (!problem.isEmpty())
            fail(Kind::BadAudio,
                 QStringLiteral("the audio of interview question %1: %2").arg(i + 1).arg(problem),
                 QStringLiteral("запись вопроса интервью № %1 не подходит").arg(i + 1));
        w.line("Yes");
        const QByteArray b64 = wav.toBase64();
        for (qsizetype at = 0; at < b64.size(); at += 76)
            w.line(QByteArrayView(b64).sliced(at, std::min<qsizetype>(76, b64.size() - at)));
        w.line(kEnd);
    }
    w.line("Task 4:");
    text(c.Task4Text, "task 4 wording");
    for (int i = 0; i < 4; ++i) {
        w.line(QByteArray("Item ") + QByteArray::number(i + 1) + ':');
        w.line(w.encode(c.Task4Items[size_t(i)], QStringLiteral("task 4 plan item %1").arg(i + 1)));
    }
    w.line("Photo 1:");
    picture(5);
    w.line("Photo 2:");
    picture(6);
    w.line("<EndVariant");
    return w.out;
}

} // namespace

QByteArray SerializeVariant(const VariantContent &c)
{
    if (c.Format == ExamFormat::Y2022)
        return serializeY2022(c);
    if (c.Format != ExamFormat::Classic)
        fail(Kind::BadContent, QStringLiteral("unknown exam format %1").arg(int(c.Format)),
             QStringLiteral("неизвестный формат варианта"));
    for (int i = 0; i < 5; ++i)
        if (!c.InterviewQuestions[size_t(i)].isEmpty() || !c.InterviewAudio[size_t(i)].isEmpty())
            fail(Kind::BadContent, QStringLiteral("a classic variant has no interview questions"),
                 QStringLiteral("в варианте прежнего формата нет вопросов интервью"));
    Writer w;
    w.line("VemloEGE variant");
    w.line("Exam type: EGE");
    w.line("Language: English");
    w.line("");
    w.line("Task 1:");
    w.text(c.Task1Text, "<EndTask", "task 1 wording");
    w.line("Text:");
    w.text(c.ReadingText, "<EndText", "reading text");
    w.line("");
    w.line("");
    w.line("Task 2:");
    w.text(c.Task2Text, "<EndTask", "task 2 wording");
    w.pairs(c.Task2Questions, "Question ", "task 2 question");
    w.line("Picture:");
    w.picture(c, 1, " ", 2);
    w.line("");
    w.line("Task 3:");
    w.text(c.Task3Text, "<EndTask", "task 3 wording");
    w.pairs(c.Task3Items, "Item ", "task 3 plan item");
    w.line("Image1");
    w.picture(c, 2, "Image2", 1);
    w.picture(c, 3, "Image3", 1);
    w.picture(c, 4, " ", 2);
    w.line("");
    w.line("Task 4:");
    w.text(c.Task4Text, "<EndTask", "task 4 wording");
    w.pairs(c.Task4Items, "Item ", "task 4 plan item");
    w.line("Image1");
    w.picture(c, 5, "Image2", 1);
    if (c.hasPicture(6)) {
        w.line("Yes");
        w.data(c.pictureData(6));
    } else {
        w.line("No");
    }
    w.line("");
    return w.out;
}

void SaveVariant(const VariantContent &content, const QString &vrfPath)
{
    const QByteArray bytes = SerializeVariant(content);
    QSaveFile f(vrfPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        fail(Kind::Io, QStringLiteral("cannot write the variant file %1").arg(vrfPath),
             QStringLiteral("не удалось записать файл %1").arg(vrfPath));
}
