// Reading variant files.
//
// Layout of a variant file, read strictly by position (line groups in order):
//   5 header lines; task 1 wording up to "<EndTask"; 1 line; reading text up
//   to "<EndText"; 3 lines; task 2 wording up to "<EndTask"; 5 x (1 label
//   line, 1 question line); 1 line; task 2 picture (terminator " ", 2 filler
//   lines when absent); 2 lines; task 3 wording up to "<EndTask"; 5 x (label,
//   item); 1 line; task 3 photos 1..3 (terminators "Image2", "Image3", " ";
//   fillers 1, 1, 2); 2 lines; task 4 wording up to "<EndTask"; 5 x (label,
//   item); 1 line; task 4 photos 1..2 (terminators "Image2" and the first
//   empty line or the end of the file; filler 1 each). Nothing after that is
//   read.
// A file whose first line begins with kVariantFormatMarker is of a later
// format instead, named by the number after the marker ("2": the 2022
// exam). That format is strict: every label line must be exactly as the
// writer puts it, flags are "Yes" or "No", and the file ends with
// "<EndVariant"; see runY2022() for its layout. It holds no "<EndTask"
// line, so a reader of the classic format fails on it instead of showing
// a jumble.
// A picture block starts with a flag line; only exactly "Yes" means present.
// Picture text: Base64 (every character outside the alphabet skipped, "="
// included) of the UTF-8 form of the JPEG bytes read as Windows-1251.

#include "VariantFormat.h"
#include "VariantInternal.h"

#include "Cp1251.h"
#include "LineReader.h"
#include "Param.h"
#include "PathRules.h"
#include "VariantPictures.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>

namespace variantformat {

namespace {

// A part of a byte array that shares its memory instead of copying it: the
// whole stays allocated while the part lives. Data that is not Qt's own
// (raw or static) is copied.
QByteArray sharedPart(const QByteArray &whole, qsizetype from, qsizetype size)
{
    QByteArray::DataPointer &all = const_cast<QByteArray &>(whole).data_ptr();
    if (!all.d_ptr())
        return QByteArray(whole.constData() + from, size);
    all.d_ptr()->ref(); // handed to the part, which gives it back when it goes
    return QByteArray(QByteArray::DataPointer(all.d_ptr(), all.data() + from, size));
}

// ---- Parser ------------------------------------------------------------------

class Parser {
public:
    Parser(const QByteArray &data, const ParseOptions &options)
        : m_in(data), m_opt(options), m_dir(WithTrailingSlash(options.scratchDir))
    {}

    VariantContent run()
    {
        const QByteArrayView first = need(QStringLiteral("the header"), QStringLiteral("служебные строки"));
        if (first.startsWith(QByteArrayView(kVariantFormatMarker)))
            return runMarked(first.sliced(qsizetype(std::strlen(kVariantFormatMarker))));
        VariantContent c;
        skip(4, "the header");
        c.Task1Text = textBlock("<EndTask", "task 1 wording", "формулировка задания 1");
        skip(1, "the line before the reading text");
        c.ReadingText = textBlock("<EndText", "reading text", "текст для чтения");
        skip(3, "the lines before the task 2 wording");
        c.Task2Text = textBlock("<EndTask", "task 2 wording", "формулировка задания 2");
        pairs(c.Task2Questions, "task 2 question", "вопрос задания 2");
        skip(1, "the line before the task 2 picture");
        picture(c, 1, " ", 2);
        skip(2, "the lines before the task 3 wording");
        c.Task3Text = textBlock("<EndTask", "task 3 wording", "формулировка задания 3");
        pairs(c.Task3Items, "task 3 plan item", "пункт плана задания 3");
        skip(1, "the line before the task 3 photos");
        picture(c, 2, "Image2", 1);
        picture(c, 3, "Image3", 1);
        picture(c, 4, " ", 2);
        skip(2, "the lines before the task 4 wording");
        c.Task4Text = textBlock("<EndTask", "task 4 wording", "формулировка задания 4");
        pairs(c.Task4Items, "task 4 plan item", "пункт плана задания 4");
        skip(1, "the line before the task 4 photos");
        picture(c, 5, "Image2", 1);
        lastPicture(c);
        return c;
    }

private:
    // ---- Marked formats --------------------------------------------------------

    VariantContent runMarked(QByteArrayView version)
    {
        if (version == QByteArrayView("2"))
            return runY2022();
        const QString name = shown(version);
        fail(Kind::UnknownFormat,
             QStringLiteral("line 1: the variant is in format \"%1\", which this program does not know")
                 .arg(name),
             QStringLiteral("вариант записан в формате «%1», который эта программа не знает; "
                            "обновите программу")
                 .arg(name),
             1);
    }

    // The 2022 layout, after the marker line "VemloEGE variant format 2":
    //   "Task 1:", wording, "<End"; "Text:", reading text, "<End";
    //   "Task 2:", wording, "<End"; 4 x ("Point <i>:", key point line);
    //   "Advertisement:", picture 1;
    //   "Task 3:", wording, "<End"; 5 x ("Question <i>:", question line,
    //   "Audio:", audio block);
    //   "Task 4:", wording, "<End"; 4 x ("Item <i>:", plan line);
    //   "Photo 1:", picture 5; "Photo 2:", picture 6; "<EndVariant".
    // A picture or audio block is "No", or "Yes", data lines, "<End".
    // Picture data is encoded as in the classic format; audio data is the
    // plain Base64 of the WAV file.
    VariantContent runY2022()
    {
        VariantContent c;
        c.Format = ExamFormat::Y2022;
        label("Task 1:");
        c.Task1Text = textBlock(kEnd, "task 1 wording", "формулировка задания 1");
        label("Text:");
        c.ReadingText = textBlock(kEnd, "reading text", "текст для чтения");
        label("Task 2:");
        c.Task2Text = textBlock(kEnd, "task 2 wording", "формулировка задания 2");
        for (int i = 0; i < 4; ++i) {
            label(QByteArray("Point ") + QByteArray::number(i + 1) + ':');
            c.Task2Questions[size_t(i)] = wholeLine(QStringLiteral("task 2 key point %1").arg(i + 1),
                                                    QStringLiteral("пункт задания 2 № %1").arg(i + 1));
        }
        label("Advertisement:");
        markedPicture(c, 1);
        label("Task 3:");
        c.Task3Text = textBlock(kEnd, "task 3 wording", "формулировка задания 3");
        for (int i = 0; i < 5; ++i) {
            label(QByteArray("Question ") + QByteArray::number(i + 1) + ':');
            c.InterviewQuestions[size_t(i)] = wholeLine(QStringLiteral("interview question %1").arg(i + 1),
                                                        QStringLiteral("вопрос интервью № %1").arg(i + 1));
            label("Audio:");
            audio(c, i);
        }
        label("Task 4:");
        c.Task4Text = textBlock(kEnd, "task 4 wording", "формулировка задания 4");
        for (int i = 0; i < 4; ++i) {
            label(QByteArray("Item ") + QByteArray::number(i + 1) + ':');
            c.Task4Items[size_t(i)] = wholeLine(QStringLiteral("task 4 plan item %1").arg(i + 1),
                                                QStringLiteral("пункт плана задания 4 № %1").arg(i + 1));
        }
        label("Photo 1:");
        markedPicture(c, 5);
        label("Photo 2:");
        markedPicture(c, 6);
        label("<EndVariant");
        if (m_opt.notes) {
            for (int i = 0; i < 5; ++i) {
                if (c.InterviewQuestions[size_t(i)].trimmed().isEmpty())
                    m_opt.notes->append({0, QStringLiteral("interview question %1 is empty").arg(i + 1)});
                else if (c.InterviewAudio[size_t(i)].isEmpty())
                    m_opt.notes->append({0, QStringLiteral("interview question %1 has no audio").arg(i + 1)});
            }
        }
        return c;
    }

    static constexpr const char *kEnd = "<End";

    [[noreturn]] void malformed(int line, const QString &en, const QString &ru)
    {
        fail(Kind::Malformed, QStringLiteral("line %1: %2").arg(line).arg(en),
             QStringLiteral("строка %1 файла варианта: %2").arg(line).arg(ru), line);
    }

    static QString shown(QByteArrayView line)
    {
        const qsizetype n = std::min<qsizetype>(40, line.size());
        QString s = Cp1251ToUnicode(line.first(n).toByteArray());
        if (line.size() > 40)
            s += QStringLiteral("...");
        return s;
    }

    void label(const QByteArray &expected)
    {
        const QString name = QString::fromLatin1(expected);
        const QByteArrayView line =
            need(QStringLiteral("the line \"%1\"").arg(name), QStringLiteral("строка «%1»").arg(name));
        if (line != QByteArrayView(expected))
            malformed(m_in.lineNumber(),
                      QStringLiteral("expected \"%1\", found \"%2\"").arg(name, shown(line)),
                      QStringLiteral("ожидалась строка «%1»").arg(name));
    }

    QString wholeLine(const QString &what, const QString &ruWhat)
    {
        return Cp1251ToUnicode(need(what, ruWhat).toByteArray());
    }

    // "Yes" or "No"; anything else is an error in this format.
    bool markedFlag(const QString &title, const QString &ruTitle)
    {
        const QByteArrayView line = need(QStringLiteral("the flag line of the ") + title, ruTitle);
        if (line == QByteArrayView("Yes"))
            return true;
        if (line == QByteArrayView("No"))
            return false;
        malformed(m_in.lineNumber(),
                  QStringLiteral("the flag of the %1 must be \"Yes\" or \"No\", not \"%2\"")
                      .arg(title, shown(line)),
                  QStringLiteral("признак блока «%1» должен быть Yes или No").arg(ruTitle));
    }

    // Where a block's data lines lie in the file: from the end of the line
    // read last to the start of the terminator line, line breaks included.
    struct RawBlock {
        qsizetype from = 0, to = 0;
        qsizetype textSize = 0; // characters of the data lines, breaks left out
        bool anyText = false;   // some data line is not empty
    };
    // tooLarge is called as soon as the text passes maxText characters.
    RawBlock rawBlock(const char *terminator, const QString &title, const QString &ruTitle,
                      qint64 maxText = -1, const std::function<void()> &tooLarge = {})
    {
        const int start = m_in.lineNumber();
        RawBlock block;
        block.from = m_in.lineEnd();
        for (;;) {
            const auto data = m_in.next();
            if (!data)
                truncated(QStringLiteral("the line \"%1\" that ends the %2 (begun at line %3)")
                              .arg(QLatin1String(terminator), title)
                              .arg(start),
                          QStringLiteral("строка \"%1\" в конце блока «%2»")
                              .arg(QLatin1String(terminator), ruTitle));
            if (*data == QByteArrayView(terminator))
                break;
            block.anyText = block.anyText || !data->isEmpty();
            block.textSize += data->size();
            if (maxText >= 0 && block.textSize > maxText)
                tooLarge();
        }
        block.to = m_in.lineStart();
        return block;
    }

    void markedPicture(VariantContent &c, int k)
    {
        const QString title = QLatin1String(pictureTitle(k));
        const QString ruTitle = QStringLiteral("изображение %1").arg(k);
        if (!markedFlag(title, ruTitle))
            return;
        const int start = m_in.lineNumber();
        const RawBlock block = rawBlock(kEnd, title, ruTitle);
        store(c, k, block.anyText, block.from, block.to, start);
    }

    void audio(VariantContent &c, int i)
    {
        const QString title = QStringLiteral("audio of interview question %1").arg(i + 1);
        const QString ruTitle = QStringLiteral("запись вопроса интервью № %1").arg(i + 1);
        if (!markedFlag(title, ruTitle))
            return;
        const int start = m_in.lineNumber();
        // Base64 takes 4 characters for 3 bytes; a text longer than the
        // largest allowed file needs is refused before it is decoded.
        const qint64 maxText = (kMaxInterviewAudioSize + 2) / 3 * 4;
        const auto tooLarge = [&] {
            fail(Kind::TooLarge,
                 QStringLiteral("line %1: the %2 is larger than %3 bytes")
                     .arg(start)
                     .arg(title)
                     .arg(kMaxInterviewAudioSize),
                 QStringLiteral("запись вопроса интервью № %1 слишком длинная").arg(i + 1), start);
        };
        // decoded from the file's lines as they stand, never joined into a copy
        const RawBlock block = rawBlock(kEnd, title, ruTitle, maxText, tooLarge);
        QByteArray wav;
        if (!strictBase64Decode(QByteArrayView(m_in.data()).sliced(block.from, block.to - block.from),
                                block.textSize, wav)
            || wav.isEmpty())
            fail(Kind::BadAudio, QStringLiteral("line %1: the %2 is not valid Base64").arg(start).arg(title),
                 QStringLiteral("запись вопроса интервью № %1 повреждена").arg(i + 1), start);
        const QString problem = InterviewAudioProblem(wav);
        if (!problem.isEmpty())
            fail(Kind::BadAudio, QStringLiteral("line %1: the %2: %3").arg(start).arg(title, problem),
                 QStringLiteral("запись вопроса интервью № %1 не подходит (нужен файл WAV: PCM, "
                                "16 бит, моно, 44100 Гц, не длиннее %2 с)")
                     .arg(i + 1)
                     .arg(kMaxInterviewAudioSeconds),
                 start);
        c.InterviewAudio[size_t(i)] = std::move(wav);
    }

    // ---- Classic format ----------------------------------------------------------

    [[noreturn]] void truncated(const QString &what, const QString &ruWhat)
    {
        fail(Kind::Truncated,
             QStringLiteral("line %1: the variant file ends before %2").arg(m_in.lineNumber() + 1).arg(what),
             QStringLiteral("файл варианта обрывается, не хватает: %1").arg(ruWhat), m_in.lineNumber() + 1);
    }

    QByteArrayView need(const QString &what, const QString &ruWhat)
    {
        const auto line = m_in.next();
        if (!line)
            truncated(what, ruWhat);
        return *line;
    }

    void skip(int count, const char *what)
    {
        for (int i = 0; i < count; ++i)
            need(QString::fromLatin1(what), QStringLiteral("служебные строки"));
    }

    QString textBlock(const char *terminator, const char *what, const char *ruWhat)
    {
        const int start = m_in.lineNumber() + 1;
        QByteArray text;
        for (;;) {
            const auto line = m_in.next();
            if (!line)
                truncated(QStringLiteral("the line \"%1\" that ends the %2 (begun at line %3)")
                              .arg(QLatin1String(terminator), QLatin1String(what))
                              .arg(start),
                          QStringLiteral("строка \"%1\" в конце блока «%2»")
                              .arg(QLatin1String(terminator), QString::fromUtf8(ruWhat)));
            if (*line == QByteArrayView(terminator))
                break;
            text.append(*line);
        }
        return Cp1251ToUnicode(text);
    }

    void pairs(std::array<QString, 5> &out, const char *what, const char *ruWhat)
    {
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1);
            const QString ruName = QStringLiteral("%1 %2").arg(QString::fromUtf8(ruWhat)).arg(i + 1);
            need(QStringLiteral("the label line of ") + name, ruName);
            out[size_t(i)] = Cp1251ToUnicode(need(name, ruName).toByteArray());
        }
    }

    bool flag(int k, std::optional<QByteArrayView> line)
    {
        if (*line == QByteArrayView("Yes"))
            return true;
        if (m_opt.notes && trimControl(*line).compare(QByteArrayView("yes"), Qt::CaseInsensitive) == 0)
            m_opt.notes->append(
                {m_in.lineNumber(), QStringLiteral("the flag of the %1 is not exactly \"Yes\": "
                                                   "the picture counts as absent")
                                        .arg(QLatin1String(pictureTitle(k)))});
        return false;
    }

    void picture(VariantContent &c, int k, const char *terminator, int fillers)
    {
        const QString title = QLatin1String(pictureTitle(k));
        const QString ruTitle = QStringLiteral("изображение %1").arg(k);
        const auto line = m_in.next();
        if (!line)
            truncated(QStringLiteral("the flag line of the ") + title, ruTitle);
        if (!flag(k, line)) {
            for (int i = 0; i < fillers; ++i)
                need(QStringLiteral("the lines after the flag of the ") + title, ruTitle);
            return;
        }
        const int start = m_in.lineNumber();
        const RawBlock block = rawBlock(terminator, title, ruTitle);
        store(c, k, block.anyText, block.from, block.to, start);
    }

    // Task 4 photo 2 is the last block: its data ends at the first empty line
    // or at the end of the file, and a file that stops early here just has no
    // such photo.
    void lastPicture(VariantContent &c)
    {
        const auto line = m_in.next();
        if (!line || !flag(6, line))
            return; // the filler line, if any, is never needed
        const int start = m_in.lineNumber();
        const qsizetype from = m_in.lineEnd();
        qsizetype to = from;
        bool anyText = false;
        while (const auto data = m_in.next()) {
            if (data->isEmpty())
                break;
            anyText = true;
            to = m_in.lineEnd();
        }
        store(c, 6, anyText, from, to, start);
    }

    // The picture's text is the file's bytes from..to, line breaks included:
    // the decoding skips them, so the lines are never joined into a copy.
    void store(VariantContent &c, int k, bool anyText, qsizetype from, qsizetype to, int line)
    {
        if (m_opt.pictureTexts) {
            // left to the caller; a flagged picture without text is kept as
            // one blank, which decodes to nothing and so counts as broken
            (*m_opt.pictureTexts)[size_t(k - 1)] =
                anyText ? sharedPart(m_in.data(), from, to - from) : QByteArray(" ");
            return;
        }
        const QByteArrayView joined = QByteArrayView(m_in.data()).sliced(from, to - from);
        QByteArray bytes = decodePicture(joined);
        QImage image;
        if (m_opt.loadImages) {
            if (!m_dir.isEmpty()) {
                const QString path = m_dir + pictureFileName(k);
                if (!writeFile(path, bytes))
                    fail(Kind::Io, QStringLiteral("cannot write the picture file %1").arg(path),
                         QStringLiteral("не удалось записать файл %1").arg(path), line);
                image.load(path, "JPEG");
                if (!QFile::remove(path))
                    fail(Kind::Io, QStringLiteral("cannot delete the picture file %1").arg(path),
                         QStringLiteral("не удалось удалить файл %1").arg(path), line);
                if (image.isNull())
                    badPicture(k, line);
            } else {
                // decoded in memory once the whole file is read, all pictures at once
                m_pictureLine[size_t(k - 1)] = line;
            }
        }
        c.PictureData[size_t(k - 1)] = std::move(bytes);
        c.Pictures[size_t(k - 1)] = std::move(image);
    }

public:
    // The pictures waiting for their decoding, each on a worker of its own.
    void decodePictures(VariantContent &c)
    {
        if (!m_opt.loadImages || !m_dir.isEmpty() || m_opt.pictureTexts)
            return;
        VariantPictureDecoding decoding(c.PictureData);
        if (const int k = decoding.firstBroken())
            badPicture(k, m_pictureLine[size_t(k - 1)]);
        for (int k = 1; k <= kVariantPictureCount; ++k)
            c.Pictures[size_t(k - 1)] = decoding.picture(k);
    }

private:
    [[noreturn]] static void badPicture(int k, int line)
    {
        fail(Kind::BadPicture,
             QStringLiteral("line %1: the %2 is not a JPEG image")
                 .arg(line)
                 .arg(QLatin1String(pictureTitle(k))),
             QStringLiteral("изображение %1 не является рисунком JPEG").arg(k), line);
    }

    LineReader m_in;
    const ParseOptions &m_opt;
    QString m_dir;
    std::array<int, kVariantPictureCount> m_pictureLine{};
};

} // namespace

} // namespace variantformat

using namespace variantformat;

VariantContent ParseVariant(const QByteArray &vrfBytes, const ParseOptions &options)
{
    Parser parser(vrfBytes, options);
    VariantContent c = parser.run();
    parser.decodePictures(c);
    return c;
}

VariantContent ParseVariant(const QByteArray &vrfBytes, const QString &scratchDir)
{
    ParseOptions options;
    options.scratchDir = scratchDir;
    return ParseVariant(vrfBytes, options);
}
