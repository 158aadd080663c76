// Variant files and pack files.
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

#include "Cp1251.h"
#include "VariantPictures.h"
#include "Param.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <cstring>
#include <functional>
#include <optional>

// ---------------------------------------------------------------------------
// VariantContent

bool VariantContent::hasPicture(int k) const
{
    // Pictures are numbered from 1 while the arrays start at 0. Presence is judged by the stored
    // bytes, not by the decoded image, so it also holds for a variant parsed with loadImages off.
    return k >= 1 && k <= kVariantPictureCount && !PictureData[k - 1].isEmpty();
}

const QImage &VariantContent::picture(int k) const
{
    // A number out of range yields a reference to this shared null image, which lives as long as
    // the program, so the returned reference stays valid.
    static const QImage none;
    return (k >= 1 && k <= kVariantPictureCount) ? Pictures[k - 1] : none;
}

const QByteArray &VariantContent::pictureData(int k) const
{
    static const QByteArray none;
    return (k >= 1 && k <= kVariantPictureCount) ? PictureData[k - 1] : none;
}

bool VariantContent::operator==(const VariantContent &o) const
{
    return Task1Text == o.Task1Text && ReadingText == o.ReadingText && Task2Text == o.Task2Text
        && Task2Questions == o.Task2Questions && Task3Text == o.Task3Text
        && Task3Items == o.Task3Items && Task4Text == o.Task4Text && Task4Items == o.Task4Items
        && PictureData == o.PictureData && Format == o.Format
        && InterviewQuestions == o.InterviewQuestions && InterviewAudio == o.InterviewAudio;
}

VariantError::VariantError(Kind kind, const QString &en, const QString &ru, int line)
    : std::runtime_error(en.toStdString()), m_kind(kind), m_user(ru), m_line(line)
{
}

namespace {

using Kind = VariantError::Kind;

// Put in front of each Russian detail by fail(), so callers pass just the reason.
const QString kUnreadable = QStringLiteral("Не удалось прочитать вариант: ");

// Single exit for errors here. Being noreturn, it lets callers go on after a failed check without
// a return of their own.
[[noreturn]] void fail(Kind kind, const QString &en, const QString &ruDetail, int line = 0)
{
    throw VariantError(kind, en, kUnreadable + ruDetail, line);
}

// An empty folder stays empty. Adding a slash would turn "no folder" into the root folder, and the
// parser and LoadVariant() both test for the empty string.
QString withSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(u'/'))
        return dir;
    return dir + u'/';
}

// The name is shared by the parser, which writes the file, by DecodeBase64() and by
// ScratchCleaner, which deletes it; a change here reaches all three.
QString pictureFileName(int k)
{
    return QStringLiteral("out%1.jpg").arg(k);
}

// Needs k in 1..kVariantPictureCount, as there is no range check. The order is the numbering of
// the pictures in VariantContent: 1 for task 2, 2 to 4 for task 3, 5 and 6 for task 4.
const char *pictureTitle(int k)
{
    static const char *const titles[kVariantPictureCount] = {
        "task 2 picture", "task 3 photo 1", "task 3 photo 2",
        "task 3 photo 3", "task 4 photo 1", "task 4 photo 2"};
    return titles[k - 1];
}

// ---- Base64 -----------------------------------------------------------------

struct Base64Table {
    // Indexed by the unsigned byte; -1 marks a character outside the alphabet, which is why the
    // element type is signed.
    std::array<signed char, 256> value{};
    Base64Table()
    {
        value.fill(-1);
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
};

const Base64Table &base64Table()
{
    // Built on first use and then shared; nothing changes it afterwards.
    static const Base64Table t;
    return t;
}

// Base64 read loosely (every character outside the alphabet skipped): hands
// each decoded byte to `take`, and stops as soon as it returns false.
template<typename Take>
bool forEachBase64Byte(QByteArrayView text, Take take)
{
    const auto &table = base64Table().value;
    quint32 acc = 0;
    int bits = 0;
    for (const char ch : text) {
        const int v = table[static_cast<unsigned char>(ch)];
        if (v < 0)
            continue;
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (!take(static_cast<unsigned char>((acc >> bits) & 0xFF)))
                return false;
        }
    }
    return true;
}

QByteArray base64Decode(QByteArrayView text)
{
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    out.truncate(DecodeBase64Loose(text, out.data()));
    return out;
}

// Base64 as Qt reads it when it stops at errors (fromBase64Encoding with
// AbortOnBase64DecodingErrors: only the alphabet, and "=" only as the last one
// or two characters of a text whose length is a multiple of 4), read from
// lines whose breaks (CR, LF) are not part of the text; textSize is the
// length of the text without them. False on an error.
bool strictBase64Decode(QByteArrayView lines, qsizetype textSize, QByteArray &out)
{
    const auto &table = base64Table().value;
    out = QByteArray(textSize * 3 / 4, Qt::Uninitialized);
    char *d = out.data();
    qsizetype n = 0;
    qsizetype j = 0; // position in the text without line breaks
    quint32 acc = 0;
    int bits = 0;
    const char *p = lines.data();
    const char *const end = p + lines.size();
    for (; p < end; ++p) {
        const char ch = *p;
        if (ch == '\r' || ch == '\n')
            continue;
        const int v = table[static_cast<unsigned char>(ch)];
        if (v >= 0) {
            acc = (acc << 6) | quint32(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                d[n++] = char((acc >> bits) & 0xFF);
            }
        } else if (ch != '=' || textSize % 4 != 0) {
            return false;
        } else if (j == textSize - 2) {
            // the next character of the text must be the second "="
            const char *q = p + 1;
            while (q < end && (*q == '\r' || *q == '\n'))
                ++q;
            if (q == end || *q != '=')
                return false;
            p = q;
            ++j;
        } else if (j != textSize - 1) {
            return false;
        }
        ++j;
    }
    out.truncate(n);
    return true;
}

// Cuts bytes up to 32 from both ends. The cast to unsigned matters: with a signed char, Cyrillic
// bytes from 0x80 up would be negative and be cut too. Text of nothing but blanks becomes an empty
// view.
QByteArrayView trimControl(QByteArrayView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.sliced(b, e - b);
}

// Base64 -> UTF-8 -> Windows-1251 in one pass, without the text in between;
// text that is not plain UTF-8 goes the long way, which handles every case.
QByteArray decodePicture(QByteArrayView joined)
{
    const QByteArrayView text = trimControl(joined);
    // each character takes at least one UTF-8 byte
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    char *d = out.data();
    cp1251::Utf8Reader utf8;
    if (!forEachBase64Byte(text, [&](unsigned char b) { return utf8.put(b, d); }) || !utf8.complete())
        return UnicodeToCp1251(QString::fromUtf8(base64Decode(text)));
    out.truncate(d - out.constData());
    out.squeeze();
    return out;
}

// Returns true only when the whole content has gone out, and removes the file otherwise, so a
// cut-off picture is not left to be read later.
bool writeFile(const QString &path, QByteArrayView bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = f.write(bytes.data(), bytes.size()) == bytes.size();
    f.close();
    // The error state is checked after close() because buffered bytes may be written out only
    // then.
    if (!ok || f.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return false;
    }
    return true;
}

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

// ---- Line reader ---------------------------------------------------------------

// Lines end with LF or CR LF; any other CR is dropped from its line. A final
// line without a line break counts; nothing follows a final line break.
class LineReader {
public:
    // Keeps a reference to the data, not a copy, so the array must outlive the reader and every
    // view it hands out.
    explicit LineReader(const QByteArray &data) : m_data(data) {}

    // The next line, or nullopt at the end of the file.
    std::optional<QByteArrayView> next()
    {
        const qsizetype size = m_data.size();
        if (m_pos >= size)
            return std::nullopt;
        const char *base = m_data.constData();
        const void *lf = std::memchr(base + m_pos, '\n', size_t(size - m_pos));
        const qsizetype end = lf ? static_cast<const char *>(lf) - base : size;
        QByteArrayView line(base + m_pos, end - m_pos);
        m_lineStart = m_pos;
        m_lineEnd = end;
        m_pos = lf ? end + 1 : size;
        ++m_line;
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (line.contains('\r')) {
            m_scratch.clear();
            for (const char c : line)
                if (c != '\r')
                    m_scratch.append(c);
            return QByteArrayView(m_scratch);
        }
        return line;
    }

    int lineNumber() const { return m_line; }
    // Where the line last returned lies in the data, line break excluded.
    qsizetype lineStart() const { return m_lineStart; }
    qsizetype lineEnd() const { return m_lineEnd; }
    const QByteArray &data() const { return m_data; }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    qsizetype m_lineStart = 0;
    qsizetype m_lineEnd = 0;
    int m_line = 0;
    QByteArray m_scratch;
};

// ---- Parser ------------------------------------------------------------------

class Parser {
public:
    // The options are held by reference and have to outlive the parser. Both ParseVariant()
    // functions meet this by finishing run() before they return.
    Parser(const QByteArray &data, const ParseOptions &options)
        : m_in(data), m_opt(options), m_dir(withSlash(options.scratchDir))
    {
    }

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
            c.InterviewQuestions[size_t(i)] =
                wholeLine(QStringLiteral("interview question %1").arg(i + 1),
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
        const QByteArrayView line = need(QStringLiteral("the line \"%1\"").arg(name),
                                         QStringLiteral("строка «%1»").arg(name));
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
                 QStringLiteral("line %1: the %2 is larger than %3 bytes").arg(start).arg(title).arg(kMaxInterviewAudioSize),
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
             QStringLiteral("line %1: the variant file ends before %2")
                 .arg(m_in.lineNumber() + 1)
                 .arg(what),
             QStringLiteral("файл варианта обрывается, не хватает: %1").arg(ruWhat),
             m_in.lineNumber() + 1);
    }

    // Turns the end of the file into an exception, so callers can rely on a line. The view lasts
    // only until the next read.
    QByteArrayView need(const QString &what, const QString &ruWhat)
    {
        const auto line = m_in.next();
        if (!line)
            truncated(what, ruWhat);
        return *line;
    }

    // The skipped lines just have to exist; their content is not looked at.
    void skip(int count, const char *what)
    {
        for (int i = 0; i < count; ++i)
            need(QString::fromLatin1(what), QStringLiteral("служебные строки"));
    }

    // Collects lines until one equals the terminator byte for byte; a line with an extra space or
    // with the terminator inside it still counts as text. Lines are joined with nothing between
    // them, so "Read" and "aloud" become "Readaloud" unless the file carries a blank at the line
    // end. An immediate terminator gives an empty text.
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
        // Decoded once after joining, so the comparison with the terminator above works on raw
        // bytes.
        return Cp1251ToUnicode(text);
    }

    // Reads ten lines, label and text in turn. The label must be there but is dropped; an empty
    // text line is a valid empty item. The text is copied out of the view before the next read.
    void pairs(std::array<QString, 5> &out, const char *what, const char *ruWhat)
    {
        for (int i = 0; i < 5; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1);
            const QString ruName = QStringLiteral("%1 %2").arg(QString::fromUtf8(ruWhat)).arg(i + 1);
            need(QStringLiteral("the label line of ") + name, ruName);
            out[size_t(i)] = Cp1251ToUnicode(need(name, ruName).toByteArray());
        }
    }

    // Needs a line that holds a value. A near miss such as "yes" or "Yes " still counts as absent,
    // but leaves a note when the caller supplied a list for them. Other values pass without a
    // note.
    bool flag(int k, std::optional<QByteArrayView> line)
    {
        if (*line == QByteArrayView("Yes"))
            return true;
        if (m_opt.notes && trimControl(*line).compare(QByteArrayView("yes"), Qt::CaseInsensitive) == 0)
            m_opt.notes->append({m_in.lineNumber(),
                                 QStringLiteral("the flag of the %1 is not exactly \"Yes\": "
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

// ---- Packs ---------------------------------------------------------------------

struct ZipCloser {
    zip_t *za = nullptr;
    ~ZipCloser()
    {
        if (za)
            zip_discard(za);
    }
};

// Has to be declared after the ZipCloser of its archive, so that the entry is closed before the
// archive goes.
struct ZipFileCloser {
    zip_file_t *zf = nullptr;
    ~ZipFileCloser()
    {
        if (zf)
            zip_fclose(zf);
    }
};

// File name part of a path; both separators count.
QString baseName(const QString &path)
{
    // lastIndexOf() returns -1 when a separator does not occur, and then slash + 1 is 0 and the
    // whole string is kept.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

// "<first character of the pack name>.vrf"; empty when the name is empty.
QString entryNameFor(const QString &packFile)
{
    const QString name = baseName(packFile);
    if (name.isEmpty())
        return {};
    // A first character stored as a surrogate pair takes two units and must not be cut in half.
    // "Pack2/7.vrfp" gives "7.vrf", and "Pack2/12.vrfp" gives "1.vrf".
    const qsizetype len = (name.size() > 1 && name[0].isHighSurrogate()) ? 2 : 1;
    return name.left(len) + QStringLiteral(".vrf");
}

// Entries whose compressed bytes take at most this much are read whole and
// inflated in one call; larger ones are streamed, so that the compressed copy
// never costs much memory.
constexpr zip_uint64_t kWholeReadLimit = 8 * 1024 * 1024;

[[noreturn]] void damagedEntry(const QString &entry, const QString &packFile, const QString &why)
{
    fail(Kind::PackUnreadable, QStringLiteral("the entry \"%1\" of %2 is damaged: %3").arg(entry, packFile, why),
         QStringLiteral("архив %1 повреждён").arg(packFile));
}

// A deflated or stored entry of a usual size: its bytes as they lie in the
// archive, inflated with libdeflate in one call into a buffer of the stated
// size and checked against the stated CRC. About half the time libzip's
// layered reading (window, inflate, CRC, in small steps) takes.
QByteArray readWholeEntry(zip_t *za, zip_uint64_t index, const zip_stat_t &st, const QString &entry,
                          const QString &packFile)
{
    const bool stored = st.comp_method == ZIP_CM_STORE;
    if (stored && st.comp_size != st.size)
        damagedEntry(entry, packFile, QStringLiteral("its stored length differs from its stated size"));
    ZipFileCloser file;
    file.zf = zip_fopen_index(za, index, ZIP_FL_COMPRESSED);
    if (!file.zf)
        fail(Kind::PackUnreadable,
             QStringLiteral("cannot open the entry \"%1\" of %2: %3")
                 .arg(entry, packFile, QString::fromLocal8Bit(zip_strerror(za))),
             QStringLiteral("архив %1 повреждён").arg(packFile));
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    QByteArray packed;
    if (!stored)
        packed = QByteArray(qsizetype(st.comp_size), Qt::Uninitialized);
    char *const raw = stored ? data.data() : packed.data();
    const zip_int64_t n = st.comp_size > 0 ? zip_fread(file.zf, raw, st.comp_size) : 0;
    if (n < 0)
        damagedEntry(entry, packFile, QString::fromLocal8Bit(zip_file_strerror(file.zf)));
    if (zip_uint64_t(n) != st.comp_size)
        damagedEntry(entry, packFile, QStringLiteral("it ends early"));
    if (!stored) {
        const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor *)> inflater(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        if (!inflater)
            throw std::bad_alloc();
        // without an output count, anything but exactly the stated size fails
        if (libdeflate_deflate_decompress(inflater.get(), packed.constData(), size_t(packed.size()), data.data(),
                                          size_t(data.size()), nullptr)
            != LIBDEFLATE_SUCCESS)
            damagedEntry(entry, packFile,
                         QStringLiteral("its compressed data are broken or do not give its stated size"));
    }
    packed = QByteArray(); // the compressed copy goes before the parsing starts
    if (libdeflate_crc32(0, data.constData(), size_t(data.size())) != st.crc)
        damagedEntry(entry, packFile, QStringLiteral("CRC error"));
    return data;
}

// Opens the pack and returns the bytes of the one expected entry; nothing
// else of the archive is looked at. Limits the size.
QByteArray readEntry(const QString &packFile, const QString &entry)
{
    if (!QFileInfo(packFile).isFile())
        fail(Kind::PackMissing, QStringLiteral("the pack file %1 does not exist").arg(packFile),
             QStringLiteral("нет файла варианта %1").arg(packFile));
    int err = 0;
    ZipCloser archive;
    archive.za = zip_open(QFile::encodeName(packFile).constData(), ZIP_RDONLY, &err);
    if (!archive.za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        fail(Kind::PackUnreadable,
             QStringLiteral("the pack file %1 is not a readable ZIP archive (%2)").arg(packFile, why),
             QStringLiteral("файл %1 повреждён или не является архивом").arg(packFile));
    }
    const QByteArray wanted = entry.toUtf8();
    zip_int64_t index = zip_name_locate(archive.za, wanted.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(archive.za, wanted.constData(), ZIP_FL_ENC_GUESS | ZIP_FL_NOCASE);
    if (index < 0)
        fail(Kind::EntryMissing,
             QStringLiteral("the pack file %1 holds no entry \"%2\"").arg(packFile, entry),
             QStringLiteral("в архиве %1 нет файла %2").arg(packFile, entry));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.za, zip_uint64_t(index), 0, &st) != 0)
        fail(Kind::PackUnreadable, QStringLiteral("cannot read the entry \"%1\" of %2").arg(entry, packFile),
             QStringLiteral("архив %1 повреждён").arg(packFile));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        fail(Kind::PackUnreadable, QStringLiteral("the entry \"%1\" of %2 is encrypted").arg(entry, packFile),
             QStringLiteral("архив %1 зашифрован").arg(packFile));
    const auto tooLarge = [&] {
        fail(Kind::TooLarge,
             QStringLiteral("the entry \"%1\" of %2 is larger than %3 bytes")
                 .arg(entry, packFile)
                 .arg(kMaxVariantFileSize),
             QStringLiteral("файл варианта в архиве %1 слишком велик").arg(packFile));
    };
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxVariantFileSize))
        tooLarge();
    constexpr zip_uint64_t kWholeNeeds = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & kWholeNeeds) == kWholeNeeds && st.comp_size <= kWholeReadLimit
        && (st.comp_method == ZIP_CM_DEFLATE || st.comp_method == ZIP_CM_STORE))
        return readWholeEntry(archive.za, zip_uint64_t(index), st, entry, packFile);
    // other methods and large entries: libzip's stream, which checks the CRC
    ZipFileCloser file;
    file.zf = zip_fopen_index(archive.za, zip_uint64_t(index), 0);
    if (!file.zf)
        fail(Kind::PackUnreadable,
             QStringLiteral("cannot open the entry \"%1\" of %2: %3")
                 .arg(entry, packFile, QString::fromLocal8Bit(zip_strerror(archive.za))),
             QStringLiteral("архив %1 повреждён").arg(packFile));
    // read in place, in a buffer of the size the archive states (checked
    // above), so that the bytes are never copied nor the buffer grown
    QByteArray data;
    qsizetype room = (st.valid & ZIP_STAT_SIZE) ? qsizetype(st.size) + 1 : 64 * 1024;
    data.resize(room);
    qint64 total = 0;
    for (;;) {
        if (total == data.size()) {
            if (total >= kMaxVariantFileSize + 1)
                tooLarge();
            data.resize(qMin<qint64>(total * 2, kMaxVariantFileSize + 1));
        }
        const zip_int64_t n = zip_fread(file.zf, data.data() + total, zip_uint64_t(data.size() - total));
        if (n < 0)
            damagedEntry(entry, packFile, QString::fromLocal8Bit(zip_file_strerror(file.zf)));
        if (n == 0)
            break;
        total += n;
        if (total > kMaxVariantFileSize)
            tooLarge();
    }
    data.truncate(total);
    return data;
}

// Removes the files a load may leave in the scratch folder.
struct ScratchCleaner {
    // dir is joined to the names as it is and must end with a slash. Files that do not exist are
    // simply passed over by the removal.
    QString vrfPath;
    QString dir;
    ~ScratchCleaner()
    {
        if (!vrfPath.isEmpty())
            QFile::remove(vrfPath);
        for (int k = 1; k <= kVariantPictureCount; ++k)
            QFile::remove(dir + pictureFileName(k));
    }
};

} // namespace

// ---------------------------------------------------------------------------

VariantContent ParseVariant(const QByteArray &vrfBytes, const ParseOptions &options)
{
    Parser parser(vrfBytes, options);
    VariantContent c = parser.run();
    parser.decodePictures(c);
    return c;
}

VariantContent ParseVariant(const QByteArray &vrfBytes, const QString &scratchDir)
{
    // An empty scratchDir makes the parser decode the pictures in memory; the other options keep
    // their defaults.
    ParseOptions options;
    options.scratchDir = scratchDir;
    return ParseVariant(vrfBytes, options);
}

QByteArray ReadVariantEntry(const QString &packFile)
{
    const QString entry = entryNameFor(packFile);
    if (entry.isEmpty())
        fail(Kind::PackMissing, QStringLiteral("no pack file name given"),
             QStringLiteral("не указан файл варианта"));
    return readEntry(packFile, entry);
}

VariantContent LoadVariant(const QString &packFile, const QString &scratchDir)
{
    return LoadVariant(packFile, scratchDir, ParseOptions());
}

VariantContent LoadVariant(const QString &packFile, const QString &scratchDir, const ParseOptions &parse)
{
    const QString dir = withSlash(scratchDir);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        fail(Kind::Io, QStringLiteral("cannot create the scratch folder %1").arg(scratchDir),
             QStringLiteral("не удалось создать папку %1").arg(scratchDir));
    const QString entry = entryNameFor(packFile);
    if (entry.isEmpty())
        fail(Kind::VariantMissing, QStringLiteral("no pack file name given"),
             QStringLiteral("не указан файл варианта"));

    // The entry is inflated straight into memory and nothing is written; the
    // scratch folder only loses what an older program left there, so such a
    // file can never pass for this variant.
    ScratchCleaner cleaner{dir + entry, dir};
    QFile::remove(cleaner.vrfPath);

    if (!QFileInfo(packFile).isFile())
        fail(Kind::VariantMissing,
             QFileInfo::exists(packFile)
                 ? QStringLiteral("no variant file could be taken from %1").arg(packFile)
                 : QStringLiteral("the pack file %1 does not exist").arg(packFile),
             QStringLiteral("нет файла варианта %1").arg(packFile));
    const QByteArray bytes = readEntry(packFile, entry);

    ParseOptions options = parse;
    options.scratchDir.clear(); // pictures never go through files here
    return ParseVariant(bytes, options);
}

namespace {

// An entry compressed ahead of time: libzip takes a source that states its
// data as Deflate, with sizes and CRC, as it is, and only writes the archive
// around it. The compression is libdeflate's at level 1: the same Deflate
// format every reader takes, in less than half zlib's time at its fastest
// level, and a little smaller.
struct Deflated {
    QByteArray data;            // raw Deflate stream
    zip_uint64_t size = 0;      // bytes before compression
    zip_uint32_t crc = 0;
    zip_uint64_t pos = 0;
    zip_error_t error;
};

zip_int64_t deflatedSource(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *d = static_cast<Deflated *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        d->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(len, zip_uint64_t(d->data.size()) - d->pos);
        std::memcpy(data, d->data.constData() + d->pos, size_t(n));
        d->pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t))
            break;
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = d->size;
        st->comp_size = zip_uint64_t(d->data.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = d->crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&d->error);
        delete d;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        break;
    }
    zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
    return -1;
}

void checkPackSize(qint64 size, const QString &what)
{
    if (size > kMaxVariantFileSize)
        fail(Kind::TooLarge, QStringLiteral("the variant file %1 is larger than %2 bytes")
                                 .arg(what)
                                 .arg(kMaxVariantFileSize),
             QStringLiteral("файл %1 слишком велик").arg(what));
}

} // namespace

namespace {

[[noreturn]] void packWriteFail(const QString &packFile, zip_t *za)
{
    const QString why = za ? QString::fromLocal8Bit(zip_strerror(za)) : QStringLiteral("out of memory");
    fail(Kind::Io, QStringLiteral("cannot write the pack file %1: %2").arg(packFile, why),
         QStringLiteral("не удалось записать файл %1").arg(packFile));
}

} // namespace

DeflatedEntry DeflateVariantBytes(const QByteArray &variant)
{
    checkPackSize(variant.size(), QStringLiteral("in memory"));
    DeflatedEntry entry;
    // One compressor per worker thread, kept for the thread's next body:
    // made afresh, its tables (about half a megabyte) cost a good part of
    // the time of compressing a variant. The main thread, which lives as
    // long as the program and compresses a body at most now and then (the
    // built-in variant), makes one for the call and lets it go.
    using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)>;
    const QCoreApplication *app = QCoreApplication::instance();
    const bool mainThread = app && QThread::currentThread() == app->thread();
    thread_local const Compressor kept(mainThread ? nullptr : libdeflate_alloc_compressor(1),
                                       libdeflate_free_compressor);
    const Compressor once(mainThread || !kept ? libdeflate_alloc_compressor(1) : nullptr,
                          libdeflate_free_compressor);
    libdeflate_compressor *c = once ? once.get() : kept.get();
    if (!c)
        fail(Kind::Io, QStringLiteral("cannot compress the variant: out of memory"),
             QStringLiteral("недостаточно памяти для сжатия варианта"));
    entry.data.resize(qsizetype(libdeflate_deflate_compress_bound(c, size_t(variant.size()))));
    const size_t n = libdeflate_deflate_compress(c, variant.constData(), size_t(variant.size()),
                                                 entry.data.data(), size_t(entry.data.size()));
    if (n == 0 && !variant.isEmpty())
        fail(Kind::Io, QStringLiteral("cannot compress the variant"),
             QStringLiteral("не удалось сжать вариант"));
    entry.data.truncate(qsizetype(n));
    entry.size = variant.size();
    entry.crc = quint32(libdeflate_crc32(0, variant.constData(), size_t(variant.size())));
    return entry;
}

namespace {

// Adds the entry to the open archive and writes the archive (zip_close);
// `what` names the archive in a failure.
void addEntryAndClose(ZipCloser &archive, DeflatedEntry entry, const QString &entryName, const QString &what)
{
    auto deflated = std::make_unique<Deflated>();
    zip_error_init(&deflated->error);
    deflated->data = std::move(entry.data);
    deflated->size = zip_uint64_t(entry.size);
    deflated->crc = zip_uint32_t(entry.crc);
    zip_source_t *src = zip_source_function(archive.za, deflatedSource, deflated.get());
    if (!src) {
        zip_error_fini(&deflated->error);
        packWriteFail(what, archive.za);
    }
    deflated.release(); // the source owns it now
    const QByteArray name = entryName.toUtf8();
    if (zip_file_add(archive.za, name.constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(src);
        packWriteFail(what, archive.za);
    }
    if (zip_close(archive.za) != 0)
        packWriteFail(what, archive.za);
    archive.za = nullptr;
}

} // namespace

void WritePackEntry(DeflatedEntry entry, const QString &entryName, const QString &packFile)
{
    checkPackSize(entry.size, entryName);
    int err = 0;
    ZipCloser archive;
    // libzip writes the archive under a temporary name and renames it on
    // close, so an old pack stays intact until the new one is complete.
    archive.za = zip_open(QFile::encodeName(packFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive.za)
        packWriteFail(packFile, nullptr);
    addEntryAndClose(archive, std::move(entry), entryName, packFile);
}

QByteArray PackEntryArchive(DeflatedEntry entry, const QString &entryName)
{
    checkPackSize(entry.size, entryName);
    const QString what = QStringLiteral("in memory");
    zip_error_t error;
    zip_error_init(&error);
    // A buffer source that libzip writes the archive into; kept past
    // zip_close to be read back.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        packWriteFail(what, nullptr);
    const auto bufferEnds = qScopeGuard([buffer] { zip_source_free(buffer); });
    zip_source_keep(buffer);
    zip_error_init(&error);
    ZipCloser archive;
    archive.za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive.za) {
        zip_source_free(buffer); // the reference zip_open_from_source did not take
        packWriteFail(what, nullptr);
    }
    addEntryAndClose(archive, std::move(entry), entryName, what);

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(buffer) != 0)
        packWriteFail(what, nullptr);
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    if (n != zip_int64_t(st.size))
        packWriteFail(what, nullptr);
    return bytes;
}

void PackVariantBytes(const QByteArray &variant, const QString &entryName, const QString &packFile)
{
    checkPackSize(variant.size(), entryName);
    WritePackEntry(DeflateVariantBytes(variant), entryName, packFile);
}

void PackVariantFile(const QString &variantFile, const QString &packFile)
{
    const QFileInfo info(variantFile);
    if (!info.isFile())
        fail(Kind::VariantMissing, QStringLiteral("the variant file %1 does not exist").arg(variantFile),
             QStringLiteral("нет файла %1").arg(variantFile));
    checkPackSize(info.size(), variantFile);
    QFile in(variantFile);
    if (!in.open(QIODevice::ReadOnly))
        fail(Kind::Io, QStringLiteral("cannot read the variant file %1").arg(variantFile),
             QStringLiteral("не удалось прочитать файл %1").arg(variantFile));
    const QByteArray bytes = in.read(kMaxVariantFileSize + 1);
    checkPackSize(bytes.size(), variantFile);
    PackVariantBytes(bytes, info.fileName(), packFile);
}

// Writes picture k as out<k>.jpg into the folder, which must exist. Returns false for k out of
// range or a failed write; whether the bytes form a JPEG is not checked.
bool DecodeBase64(const QString &joinedText, int k, const QString &scratchDir)
{
    if (k < 1 || k > kVariantPictureCount)
        return false;
    // Characters outside Latin-1 are outside the alphabet and skipped anyway.
    const QByteArray text = joinedText.toLatin1();
    return writeFile(withSlash(scratchDir) + pictureFileName(k), decodePicture(text));
}

qsizetype DecodeBase64Loose(QByteArrayView text, char *out)
{
    qsizetype n = 0;
    forEachBase64Byte(text, [&](unsigned char b) {
        out[n++] = char(b);
        return true;
    });
    return n;
}

namespace {
// The long way of decodePicture for UTF-8 bytes lying at text: the result
// (one byte per UTF-16 unit, never more than the bytes read) goes over them.
qsizetype convertedOver(char *text, QByteArrayView utf8)
{
    const QByteArray bytes = UnicodeToCp1251(QString::fromUtf8(utf8));
    const qsizetype n = std::min(bytes.size(), utf8.size());
    std::memcpy(text, bytes.constData(), size_t(n));
    return n;
}
} // namespace

QByteArray DecodePictureText(const QByteArray &joinedText)
{
    return decodePicture(joinedText);
}

qsizetype DecodePictureTextInPlace(char *text, qsizetype size)
{
    const QByteArrayView trimmed = trimControl(QByteArrayView(text, size));
    // 3 bytes come out of every 4 characters read, so the bytes written never
    // reach the characters still to be read
    const qsizetype utf8Size = DecodeBase64Loose(trimmed, text);
    const QByteArrayView utf8(text, utf8Size);
    // checked before it is overwritten: text that is not plain UTF-8 goes
    // the long way, which needs all of it
    cp1251::Utf8Reader check;
    char sink;
    for (const char ch : utf8) {
        char *o = &sink;
        if (!check.put(static_cast<unsigned char>(ch), o))
            return convertedOver(text, utf8);
    }
    if (!check.complete())
        return convertedOver(text, utf8);
    // one byte out of every character, which takes at least one byte
    cp1251::Utf8Reader utf8Reader;
    char *d = text;
    for (const char ch : utf8)
        utf8Reader.put(static_cast<unsigned char>(ch), d);
    return d - text;
}

QByteArray EncodePictureText(const QByteArray &jpegBytes)
{
    return Cp1251ToUnicode(jpegBytes).toUtf8().toBase64();
}

// ---------------------------------------------------------------------------
// Interview audio

namespace {

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint16(u[0] | u[1] << 8);
}

struct WavInfo {
    QString problem;
    qint64 dataBytes = 0;
};

// Walks the RIFF chunks: a "fmt " chunk of PCM 16-bit mono 44100 Hz (plain
// or WAVE_FORMAT_EXTENSIBLE with the PCM sub-format) before a non-empty
// "data" chunk that lies within the file.
WavInfo inspectWav(const QByteArray &wav)
{
    WavInfo info;
    if (wav.size() > kMaxInterviewAudioSize) {
        info.problem = QStringLiteral("longer than %1 seconds (%2 bytes; at most %3)")
                           .arg(kMaxInterviewAudioSeconds)
                           .arg(wav.size())
                           .arg(kMaxInterviewAudioSize);
        return info;
    }
    const char *p = wav.constData();
    const qint64 size = wav.size();
    if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
        info.problem = QStringLiteral("not a WAV file");
        return info;
    }
    bool haveFormat = false;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        const qint64 chunk = le32(p + pos + 4);
        const qint64 body = pos + 8;
        if (std::memcmp(p + pos, "fmt ", 4) == 0) {
            if (chunk < 16 || body + chunk > size) {
                info.problem = QStringLiteral("the format chunk is damaged");
                return info;
            }
            quint16 tag = le16(p + body);
            if (tag == 0xFFFE && chunk >= 40)
                tag = le16(p + body + 24); // the sub-format's first two bytes
            const quint16 channels = le16(p + body + 2);
            const quint32 rate = le32(p + body + 4);
            const quint16 bits = le16(p + body + 14);
            if (tag != 1 || channels != 1 || rate != quint32(kInterviewAudioRate) || bits != 16) {
                info.problem = QStringLiteral("not PCM 16-bit mono 44100 Hz (format %1, %2 channel(s), "
                                              "%3 Hz, %4 bits)")
                                   .arg(tag)
                                   .arg(channels)
                                   .arg(rate)
                                   .arg(bits);
                return info;
            }
            haveFormat = true;
        } else if (std::memcmp(p + pos, "data", 4) == 0) {
            if (!haveFormat) {
                info.problem = QStringLiteral("the sound data comes before the format chunk");
                return info;
            }
            if (body + chunk > size) {
                info.problem = QStringLiteral("the sound data is cut short");
                return info;
            }
            if (chunk < 2) {
                info.problem = QStringLiteral("the file holds no sound");
                return info;
            }
            info.dataBytes = chunk;
            return info;
        }
        pos = body + chunk + (chunk & 1);
    }
    info.problem = haveFormat ? QStringLiteral("the file holds no sound data chunk")
                              : QStringLiteral("the file holds no format chunk");
    return info;
}

} // namespace

QString InterviewAudioProblem(const QByteArray &wav)
{
    return wav.isEmpty() ? QString() : inspectWav(wav).problem;
}

qint64 InterviewAudioMs(const QByteArray &wav)
{
    const WavInfo info = wav.isEmpty() ? WavInfo{} : inspectWav(wav);
    return info.problem.isEmpty() ? info.dataBytes / 2 * 1000 / kInterviewAudioRate : 0;
}

// ---------------------------------------------------------------------------
// Writer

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
        // Only a text equal to the terminator would end its own block early. The terminator inside
        // a longer text does no harm, as the parser compares whole lines.
        if (bytes == terminator)
            fail(Kind::BadContent,
                 QStringLiteral("the %1 equals its terminator \"%2\"").arg(QLatin1String(what), QLatin1String(terminator)),
                 QStringLiteral("текст совпадает со строкой-ограничителем"));
        // An empty text writes the terminator alone, which the parser reads back as empty.
        if (!bytes.isEmpty())
            line(bytes);
        line(terminator);
    }

    void pairs(const std::array<QString, 5> &items, const char *label, const char *what)
    {
        for (int i = 0; i < 5; ++i) {
            // Writes labels such as "Question 1:". The parser skips them, but the line has to be
            // there, and an empty item likewise keeps its own line.
            line(QByteArray(label) + QByteArray::number(i + 1) + ':');
            line(encode(items[size_t(i)], QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i + 1)));
        }
    }

    void data(const QByteArray &jpeg)
    {
        const QByteArray b64 = EncodePictureText(jpeg);
        // 200 characters make lines of 76, 76 and 48. Each length is a multiple of 4, so no line
        // can equal the six-character "Image2" or "Image3", nor the single blank that ends other
        // blocks.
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
        // For fillers = 2 this writes "No", "-" and the terminator, for fillers = 1 "No" and the
        // terminator: the flag plus exactly the number of lines the parser skips.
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
                 QStringLiteral("the %1 equals its terminator \"%2\"").arg(QLatin1String(what), QLatin1String(kEnd)),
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
    // Serialized before the file is opened, so unsuitable content throws while the old file is
    // still untouched.
    const QByteArray bytes = SerializeVariant(content);
    QSaveFile f(vrfPath);
    // QSaveFile writes to a temporary file and puts it in place on commit(). If a step fails, the
    // earlier variant file keeps its content.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        fail(Kind::Io, QStringLiteral("cannot write the variant file %1").arg(vrfPath),
             QStringLiteral("не удалось записать файл %1").arg(vrfPath));
}
