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
// A picture block starts with a flag line; only exactly "Yes" means present.
// Picture text: Base64 (every character outside the alphabet skipped, "="
// included) of the UTF-8 form of the JPEG bytes read as Windows-1251.

#include "VariantFormat.h"

#include "Cp1251.h"
#include "Param.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <array>
#include <cstring>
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
    // Compares the texts and the JPEG bytes. The decoded images are left out, so a variant parsed
    // without images equals the same one parsed with them.
    return Task1Text == o.Task1Text && ReadingText == o.ReadingText && Task2Text == o.Task2Text
        && Task2Questions == o.Task2Questions && Task3Text == o.Task3Text
        && Task3Items == o.Task3Items && Task4Text == o.Task4Text && Task4Items == o.Task4Items
        && PictureData == o.PictureData;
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

// Standard alphabet; every other character (line breaks, spaces, "=") is
// skipped; trailing bits that do not fill a byte are dropped.
QByteArray base64Decode(QByteArrayView text)
{
    const auto &table = base64Table().value;
    // Four characters give at most three bytes, so this upper bound is never exceeded; truncate()
    // below cuts it to the length reached.
    QByteArray out(text.size() * 3 / 4 + 3, Qt::Uninitialized);
    char *d = out.data();
    qsizetype n = 0;
    quint32 acc = 0;
    int bits = 0;
    for (const char ch : text) {
        const int v = table[static_cast<unsigned char>(ch)];
        if (v < 0)
            continue;
        // For "QUI=": Q=16 and U=20 make acc 1044 with 12 bits, so 1044 >> 4 = 65 ("A") is written
        // and 4 bits stay. I=8 brings 10 bits and yields 66 ("B"). "=" is skipped and the last 2
        // bits are dropped. Old bits shifted out of the top of acc were written long before.
        acc = (acc << 6) | quint32(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            d[n++] = char((acc >> bits) & 0xFF);
        }
    }
    out.truncate(n);
    return out;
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

// The reverse of EncodePictureText(). Base64 gives UTF-8 text, and each of its characters becomes
// one Windows-1251 byte: D1 8F D0 A8 is U+044F U+0428 and turns into FF D8, the first two bytes of
// a JPEG.
QByteArray decodePicture(QByteArrayView joined)
{
    return cp1251::fromUtf8(base64Decode(trimControl(joined)));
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
        m_pos = lf ? end + 1 : size;
        ++m_line;
        // Takes off the CR of a CR LF pair without copying; the copy below is made just for lines
        // with a further CR inside.
        if (!line.isEmpty() && line.back() == '\r')
            line.chop(1);
        if (line.contains('\r')) {
            // This view points into m_scratch and is overwritten by the next line that needs the
            // buffer. A caller must use or copy a line before it asks for another.
            m_scratch.clear();
            for (const char c : line)
                if (c != '\r')
                    m_scratch.append(c);
            return QByteArrayView(m_scratch);
        }
        return line;
    }

    // Number of the line returned last, counted from 1, and 0 before the first. The line wanted
    // next is therefore lineNumber() + 1.
    int lineNumber() const { return m_line; }

private:
    // m_pos is the offset of the first byte not yet read, and the size of the data once the end is
    // reached.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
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

    // The order of calls is the file format. Nothing searches for a heading, so one line skipped
    // too many or too few shifts every block after it. SerializeVariant() writes the same sequence
    // and has to change together with this one.
    VariantContent run()
    {
        VariantContent c;
        skip(5, "the header");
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

    // Reads one picture block whose place in the file is fixed. When the picture is absent,
    // exactly "fillers" lines are consumed, so the parser stands at the same place after the block
    // as with a picture. The caller's counts of 1 or 2 therefore include the line that would have
    // been the terminator.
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
        // Still the number of the flag line, as no data line has been read yet; errors about this
        // picture point there.
        const int start = m_in.lineNumber();
        QByteArray joined;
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
            joined.append(*data);
        }
        store(c, k, joined, start);
    }

    // Task 4 photo 2 is the last block: its data ends at the first empty line
    // or at the end of the file, and a file that stops early here just has no
    // such photo.
    void lastPicture(VariantContent &c)
    {
        const auto line = m_in.next();
        // Neither the end of the file nor a flag other than "Yes" is an error here, unlike in
        // picture(), because no later block depends on the position.
        if (!line || !flag(6, line))
            return; // the filler line, if any, is never needed
        const int start = m_in.lineNumber();
        QByteArray joined;
        // Running out of lines ends the data just as an empty line does. A "Yes" with no data
        // after it gives an empty block, which store() refuses when images are loaded.
        while (const auto data = m_in.next()) {
            if (data->isEmpty())
                break;
            joined.append(*data);
        }
        store(c, 6, joined, start);
    }

    // Turns the joined text into JPEG bytes, decodes the image if asked to, and files both under
    // slot k - 1. With loadImages off, the bytes are kept unchecked and the image stays null.
    void store(VariantContent &c, int k, QByteArrayView joined, int line)
    {
        QByteArray bytes = decodePicture(joined);
        QImage image;
        if (m_opt.loadImages) {
            // With a scratch folder the picture takes a detour through out<k>.jpg; without one it
            // is decoded from memory. The result ends up in the same image.
            if (!m_dir.isEmpty()) {
                const QString path = m_dir + pictureFileName(k);
                if (!writeFile(path, bytes))
                    fail(Kind::Io, QStringLiteral("cannot write the picture file %1").arg(path),
                         QStringLiteral("не удалось записать файл %1").arg(path), line);
                image.load(path, "JPEG");
                // Deleted before the image is judged, so a picture that fails to decode leaves no
                // file behind.
                if (!QFile::remove(path))
                    fail(Kind::Io, QStringLiteral("cannot delete the picture file %1").arg(path),
                         QStringLiteral("не удалось удалить файл %1").arg(path), line);
            } else {
                image.loadFromData(bytes, "JPEG");
            }
            if (image.isNull())
                fail(Kind::BadPicture,
                     QStringLiteral("line %1: the %2 is not a JPEG image")
                         .arg(line)
                         .arg(QLatin1String(pictureTitle(k))),
                     QStringLiteral("изображение %1 не является рисунком JPEG").arg(k), line);
        }
        // Moved only now, since the steps above still need the bytes; after an exception the slot
        // is untouched.
        c.PictureData[size_t(k - 1)] = std::move(bytes);
        c.Pictures[size_t(k - 1)] = std::move(image);
    }

    LineReader m_in;
    // The notes list reached through the options belongs to the caller and is written to although
    // the options are const.
    const ParseOptions &m_opt;
    // Folder for the picture files, with a slash at its end; empty means decoding in memory.
    QString m_dir;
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

// Opens the pack and calls sink(chunk) with the bytes of the one expected
// entry; nothing else of the archive is looked at. Limits the size.
template<typename Sink>
void readEntry(const QString &packFile, const QString &entry, Sink &&sink)
{
    // Checked ahead of zip_open() so that an absent pack gets a kind and message of its own
    // instead of "not a readable archive".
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
    // An exact match wins; letter case is ignored only when there is none, so "a.vrf" is still
    // found if the archive calls it "A.vrf".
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
    // Used twice: for the size the archive declares and for the bytes really unpacked.
    const auto tooLarge = [&] {
        fail(Kind::TooLarge,
             QStringLiteral("the entry \"%1\" of %2 is larger than %3 bytes")
                 .arg(entry, packFile)
                 .arg(kMaxVariantFileSize),
             QStringLiteral("файл варианта в архиве %1 слишком велик").arg(packFile));
    };
    // Refuses early when the archive states a size. The statement may be absent or wrong, so the
    // loop below counts for itself.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxVariantFileSize))
        tooLarge();
    ZipFileCloser file;
    file.zf = zip_fopen_index(archive.za, zip_uint64_t(index), 0);
    if (!file.zf)
        fail(Kind::PackUnreadable,
             QStringLiteral("cannot open the entry \"%1\" of %2: %3")
                 .arg(entry, packFile, QString::fromLocal8Bit(zip_strerror(archive.za))),
             QStringLiteral("архив %1 повреждён").arg(packFile));
    std::array<char, 64 * 1024> buf;
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.zf, buf.data(), buf.size());
        if (n < 0)
            fail(Kind::PackUnreadable,
                 QStringLiteral("the entry \"%1\" of %2 is damaged: %3")
                     .arg(entry, packFile, QString::fromLocal8Bit(zip_file_strerror(file.zf))),
                 QStringLiteral("архив %1 повреждён").arg(packFile));
        if (n == 0)
            break;
        // Added up before the chunk is passed on, so sink receives at most kMaxVariantFileSize
        // bytes in total. It may have received part of the entry when a later chunk fails; both
        // callers drop that part.
        total += n;
        if (total > kMaxVariantFileSize)
            tooLarge();
        // The view refers to buf, which the next round overwrites, so sink has to copy or write
        // the bytes at once.
        sink(QByteArrayView(buf.data(), qsizetype(n)));
    }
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
    // The parser refers to both arguments, which is sufficient as it does not outlive this call.
    Parser parser(vrfBytes, options);
    return parser.run();
}

VariantContent ParseVariant(const QByteArray &vrfBytes, const QString &scratchDir)
{
    // An empty scratchDir makes the parser decode the pictures in memory; the other options keep
    // their defaults.
    ParseOptions options;
    options.scratchDir = scratchDir;
    return ParseVariant(vrfBytes, options);
}

// Returns the raw bytes of the variant without parsing them and without touching a scratch folder.
// Errors come as VariantError from readEntry().
QByteArray ReadVariantEntry(const QString &packFile)
{
    const QString entry = entryNameFor(packFile);
    if (entry.isEmpty())
        fail(Kind::PackMissing, QStringLiteral("no pack file name given"),
             QStringLiteral("не указан файл варианта"));
    QByteArray data;
    readEntry(packFile, entry, [&](QByteArrayView chunk) { data.append(chunk); });
    return data;
}

// Unpacks the entry into the scratch folder, reads it back and parses it. The folder is created if
// needed. The files made there are deleted on return and on an exception, while the folder itself
// stays.
VariantContent LoadVariant(const QString &packFile, const QString &scratchDir)
{
    const QString dir = withSlash(scratchDir);
    // An empty folder is refused, because the file names would then land in the current directory.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        fail(Kind::Io, QStringLiteral("cannot create the scratch folder %1").arg(scratchDir),
             QStringLiteral("не удалось создать папку %1").arg(scratchDir));
    const QString entry = entryNameFor(packFile);
    if (entry.isEmpty())
        fail(Kind::VariantMissing, QStringLiteral("no pack file name given"),
             QStringLiteral("не указан файл варианта"));

    // Created before the first file is written, so a failure in any later step cleans up too. It
    // is also destroyed after the QFile objects below, when their files are closed.
    ScratchCleaner cleaner{dir + entry, dir};
    // A variant file left behind by an earlier run must not pass for this one.
    QFile::remove(cleaner.vrfPath);

    // With no pack file this step is left out, and opening the variant file below fails with
    // VariantMissing. ReadVariantEntry() reports the same case as PackMissing.
    if (QFileInfo(packFile).isFile()) {
        // Only the expected entry is written, under a name made here; no
        // name or path from the archive reaches the file system.
        QFile out(cleaner.vrfPath);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(Kind::Io, QStringLiteral("cannot write %1").arg(cleaner.vrfPath),
                 QStringLiteral("не удалось записать файл %1").arg(cleaner.vrfPath));
        readEntry(packFile, entry, [&](QByteArrayView chunk) {
            if (out.write(chunk.data(), chunk.size()) != chunk.size())
                fail(Kind::Io, QStringLiteral("cannot write %1").arg(cleaner.vrfPath),
                     QStringLiteral("не удалось записать файл %1").arg(cleaner.vrfPath));
        });
        // Closed before the check, so that buffered bytes are written and a late error, such as a
        // full disk, is noticed here and not as a variant that ends early.
        out.close();
        if (out.error() != QFileDevice::NoError)
            fail(Kind::Io, QStringLiteral("cannot write %1").arg(cleaner.vrfPath),
                 QStringLiteral("не удалось записать файл %1").arg(cleaner.vrfPath));
    }

    QFile in(cleaner.vrfPath);
    if (!in.open(QIODevice::ReadOnly))
        fail(Kind::VariantMissing,
             QFileInfo::exists(packFile)
                 ? QStringLiteral("no variant file could be taken from %1").arg(packFile)
                 : QStringLiteral("the pack file %1 does not exist").arg(packFile),
             QStringLiteral("нет файла варианта %1").arg(packFile));
    // One byte over the limit is asked for, so the size test below can tell a file at the limit
    // from a larger one.
    const QByteArray bytes = in.read(kMaxVariantFileSize + 1);
    in.close();
    if (bytes.size() > kMaxVariantFileSize)
        fail(Kind::TooLarge, QStringLiteral("the variant file of %1 is too large").arg(packFile),
             QStringLiteral("файл варианта слишком велик"));

    ParseOptions options;
    options.scratchDir = dir;
    return ParseVariant(bytes, options);
}

// Writes a pack with one entry, named like the variant file. LoadVariant() derives the entry name
// from the pack name, so "7.vrf" belongs in a pack such as "7.vrfp"; under another first character
// it would not be found.
void PackVariantFile(const QString &variantFile, const QString &packFile)
{
    const QFileInfo info(variantFile);
    if (!info.isFile())
        fail(Kind::VariantMissing, QStringLiteral("the variant file %1 does not exist").arg(variantFile),
             QStringLiteral("нет файла %1").arg(variantFile));
    // The same limit as on reading, so no pack is made here that LoadVariant() would refuse for
    // its size.
    if (info.size() > kMaxVariantFileSize)
        fail(Kind::TooLarge, QStringLiteral("the variant file %1 is larger than %2 bytes")
                                 .arg(variantFile)
                                 .arg(kMaxVariantFileSize),
             QStringLiteral("файл %1 слишком велик").arg(variantFile));
    const QString entry = info.fileName();
    // Fetches the reason from libzip while the archive is still open; the exception then discards
    // it through ZipCloser. A null archive gives an empty reason.
    const auto zipFail = [&](zip_t *za) {
        const QString why = za ? QString::fromLocal8Bit(zip_strerror(za)) : QString();
        fail(Kind::Io, QStringLiteral("cannot write the pack file %1: %2").arg(packFile, why),
             QStringLiteral("не удалось записать файл %1").arg(packFile));
    };
    int err = 0;
    ZipCloser archive;
    // libzip writes the archive under a temporary name and renames it on
    // close, so an old pack stays intact until the new one is complete.
    archive.za = zip_open(QFile::encodeName(packFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive.za)
        zipFail(nullptr);
    // Start 0 and length -1 mean the whole file. libzip reads it during zip_close(), so the
    // variant file must stay in place until then.
    zip_source_t *src = zip_source_file(archive.za, QFile::encodeName(variantFile).constData(), 0,
                                        -1);
    if (!src)
        zipFail(archive.za);
    const QByteArray name = entry.toUtf8();
    const zip_int64_t index = zip_file_add(archive.za, name.constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the source only when the entry was added; after a failure it
        // still belongs to this function.
        zip_source_free(src);
        zipFail(archive.za);
    }
    if (zip_set_file_compression(archive.za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0)
        zipFail(archive.za);
    // The actual work happens here. When closing fails the archive is still open, so its error
    // text can be read and ZipCloser has to discard it.
    if (zip_close(archive.za) != 0)
        zipFail(archive.za);
    // zip_close() has freed the archive; clearing the pointer keeps ZipCloser from freeing it
    // again.
    archive.za = nullptr;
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

QByteArray DecodePictureText(const QByteArray &joinedText)
{
    return decodePicture(joinedText);
}

QByteArray EncodePictureText(const QByteArray &jpegBytes)
{
    // Each JPEG byte is read as a Windows-1251 character and stored as UTF-8 before Base64. FF D8
    // becomes D1 8F D0 A8 and then "0Y/QqA==". Bytes from 0x80 up grow to two or three, so the
    // text is longer than plain Base64 of the picture.
    return cp1251::toUtf8(jpegBytes).toBase64();
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// Builds the file in memory, one method for each kind of block the parser reads. It refuses
// content that the parser could not give back unchanged, by throwing BadContent.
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
        // The parser joins lines without a mark, so a line break would be lost in a text and would
        // shift the following lines in an item.
        if (text.contains(u'\n') || text.contains(u'\r'))
            fail(Kind::BadContent, QStringLiteral("the %1 holds a line break").arg(what),
                 QStringLiteral("текст содержит перевод строки"));
        QByteArray bytes;
        bytes.reserve(text.size());
        // Goes by whole code points, so a surrogate pair is reported as one character. U+2116 has
        // a byte and becomes 0xB9; U+00E8 has none and raises the error instead of turning into
        // "?".
        for (const char32_t c : text.toUcs4()) {
            const int b = cp1251::fromUnicode(c);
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

QByteArray SerializeVariant(const VariantContent &c)
{
    Writer w;
    // With the empty line and "Task 1:" these make up the five header lines. The parser counts
    // them and does not read their wording, so the wording may change but the number may not.
    w.line("VemloEGE variant");
    w.line("Exam type: EGE");
    w.line("Language: English");
    w.line("");
    w.line("Task 1:");
    w.text(c.Task1Text, "<EndTask", "task 1 wording");
    w.line("Text:");
    w.text(c.ReadingText, "<EndText", "reading text");
    // Two empty lines and the heading are the three lines skipped before the task 2 wording; tasks
    // 3 and 4 have one empty line and the heading.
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
    // The last picture has no terminator of its own, so picture() is not used for it.
    if (c.hasPicture(6)) {
        w.line("Yes");
        w.data(c.pictureData(6));
    } else {
        w.line("No");
    }
    // Ends the data of the last picture, or follows the "No" as its filler line.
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
