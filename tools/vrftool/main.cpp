// vrftool: authoring and inspection of variant files and packs.
//
//   vrftool pack <folder> <out.vrfp | out.vrf>
//   vrftool dump <file.vrf | file.vrfp> [--pictures <dir>]
//   vrftool check <file.vrf | file.vrfp>
//   vrftool register <data folder> <pack number>
//
// Exit status 0 on success; otherwise 1 with a one-line message on stderr.

#include "Param.h"
#include "VariantFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

namespace {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void toolFail(const QString &message)
{
    throw ToolError(message.toStdString());
}

const char *const kUsage =
    "usage: vrftool pack <folder> <out.vrfp|out.vrf> | dump <file> [--pictures <dir>] | check <file> | "
    "register <data folder> <pack number>";

// Picture file names of the authoring folder, by picture number k.
const char *const kPictureFiles[kVariantPictureCount] = {
    "task2.jpg", "task3-1.jpg", "task3-2.jpg", "task3-3.jpg", "task4-1.jpg", "task4-2.jpg"};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        toolFail(QStringLiteral("cannot read %1").arg(path));
    if (f.size() > kMaxVariantFileSize)
        toolFail(QStringLiteral("%1 is too large").arg(path));
    return f.readAll();
}

QStringList textLines(const QString &path)
{
    QByteArray bytes = readFile(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        toolFail(QStringLiteral("%1 is not UTF-8 text").arg(path));
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        l.remove(u'\r');
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A text file becomes one paragraph: the format has no line breaks inside
// a text, so lines are trimmed and joined with single spaces.
QString paragraph(const QString &dir, const char *name)
{
    QStringList parts;
    for (const QString &l : textLines(dir + QLatin1String(name)))
        if (!l.trimmed().isEmpty())
            parts.append(l.trimmed());
    return parts.join(u' ');
}

std::array<QString, 5> fiveLines(const QString &dir, const char *name)
{
    const QStringList lines = textLines(dir + QLatin1String(name));
    if (lines.size() != 5)
        toolFail(QStringLiteral("%1%2 must hold exactly 5 lines, not %3")
                     .arg(dir, QLatin1String(name))
                     .arg(lines.size()));
    std::array<QString, 5> out;
    for (int i = 0; i < 5; ++i)
        out[size_t(i)] = lines[i];
    return out;
}

VariantContent readFolder(const QString &folder)
{
    const QString dir = QDir(folder).absolutePath() + u'/';
    if (!QFileInfo(dir).isDir())
        toolFail(QStringLiteral("%1 is not a folder").arg(folder));
    VariantContent c;
    c.Task1Text = paragraph(dir, "task1.txt");
    c.ReadingText = paragraph(dir, "reading.txt");
    c.Task2Text = paragraph(dir, "task2.txt");
    c.Task2Questions = fiveLines(dir, "questions.txt");
    c.Task3Text = paragraph(dir, "task3.txt");
    c.Task3Items = fiveLines(dir, "plan3.txt");
    c.Task4Text = paragraph(dir, "task4.txt");
    c.Task4Items = fiveLines(dir, "plan4.txt");
    for (int k = 1; k <= kVariantPictureCount; ++k) {
        const QString path = dir + QLatin1String(kPictureFiles[k - 1]);
        if (!QFileInfo::exists(path))
            continue;
        QByteArray bytes = readFile(path);
        QImage image;
        if (!image.loadFromData(bytes, "JPEG"))
            toolFail(QStringLiteral("%1 is not a JPEG image").arg(path));
        c.PictureData[size_t(k - 1)] = std::move(bytes);
        c.Pictures[size_t(k - 1)] = std::move(image);
    }
    return c;
}

int cmdPack(const QString &folder, const QString &packFile)
{
    const VariantContent content = readFolder(folder);
    const QString packName = QFileInfo(packFile).fileName();
    if (packName.endsWith(QStringLiteral(".vrf")) && !packName.isEmpty()) {
        SaveVariant(content, packFile); // the plain variant file, as served
        return 0;
    }
    if (packName.isEmpty() || !packName.endsWith(QStringLiteral(".vrfp")))
        toolFail(QStringLiteral("the output name must end with .vrfp or .vrf: %1").arg(packFile));
    if (!packName[0].isDigit())
        toolFail(QStringLiteral("the pack name must begin with the variant number: %1").arg(packName));
    QTemporaryDir work;
    if (!work.isValid())
        toolFail(QStringLiteral("cannot create a temporary folder"));
    // The entry is named after the first character of the pack's name, as
    // the reader looks for it.
    const QString vrf = work.filePath(packName.left(1) + QStringLiteral(".vrf"));
    SaveVariant(content, vrf);
    PackVariantFile(vrf, packFile);
    return 0;
}

QByteArray loadVariantBytes(const QString &file)
{
    if (file.endsWith(QStringLiteral(".vrfp"), Qt::CaseInsensitive))
        return ReadVariantEntry(file);
    return readFile(file);
}

QByteArray jsonString(const QString &s)
{
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

QByteArray jsonStrings(const std::array<QString, 5> &items)
{
    QByteArray out = "[";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + jsonString(items[i]);
    return out + "]";
}

int cmdDump(const QString &file, const QString &pictureDir)
{
    ParseOptions options;
    options.loadImages = false;
    const VariantContent c = ParseVariant(loadVariantBytes(file), options);
    QByteArray pictures = "[";
    for (int k = 1; k <= kVariantPictureCount; ++k)
        if (c.hasPicture(k))
            pictures += (pictures.size() > 1 ? ", " : "") + QByteArray::number(k);
    pictures += "]";
    QByteArray out = "{\n";
    out += "  \"Task1Text\": " + jsonString(c.Task1Text) + ",\n";
    out += "  \"ReadingText\": " + jsonString(c.ReadingText) + ",\n";
    out += "  \"Task2Text\": " + jsonString(c.Task2Text) + ",\n";
    out += "  \"Task2Questions\": " + jsonStrings(c.Task2Questions) + ",\n";
    out += "  \"Task3Text\": " + jsonString(c.Task3Text) + ",\n";
    out += "  \"Task3Items\": " + jsonStrings(c.Task3Items) + ",\n";
    out += "  \"Task4Text\": " + jsonString(c.Task4Text) + ",\n";
    out += "  \"Task4Items\": " + jsonStrings(c.Task4Items) + ",\n";
    out += "  \"Pictures\": " + pictures + "\n}\n";
    if (!pictureDir.isEmpty()) {
        if (!QDir().mkpath(pictureDir))
            toolFail(QStringLiteral("cannot create %1").arg(pictureDir));
        for (int k = 1; k <= kVariantPictureCount; ++k) {
            if (!c.hasPicture(k))
                continue;
            const QString path = QDir(pictureDir).filePath(QStringLiteral("out%1.jpg").arg(k));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || f.write(c.pictureData(k)) != c.pictureData(k).size())
                toolFail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return 0;
}

int cmdCheck(const QString &file)
{
    QList<VariantNote> notes;
    ParseOptions options;
    options.notes = &notes;
    const QByteArray bytes = loadVariantBytes(file);
    try {
        ParseVariant(bytes, options);
    } catch (const VariantError &e) {
        if (e.line() > 0)
            toolFail(QStringLiteral("%1:%2: %3").arg(file).arg(e.line()).arg(e.message()));
        throw;
    }
    QTextStream out(stdout);
    for (const VariantNote &n : notes)
        out << file << ':' << n.line << ": note: " << n.text << '\n';
    out << file << ": OK\n";
    return 0;
}

// Lists a pack in "Variants.ini" of the data folder the way the station's
// download does: the "list" entry, then one key per variant file present.
int cmdRegister(const QString &dataDir, const QString &numberText)
{
    bool ok = false;
    const int pack = numberText.toInt(&ok);
    if (!ok || pack < 0)
        toolFail(QStringLiteral("not a pack number: %1").arg(numberText));
    const QString dir = QDir(dataDir).absolutePath() + u'/';
    const QString list = dir + QStringLiteral("Variants.ini");
    const QString section = QStringLiteral("VemloEGEVarPack%1").arg(pack);
    IniWriteString(list, QStringLiteral("list"), section, QStringLiteral("Pack%1").arg(pack));
    const int first = pack == 0 ? 0 : 1;
    const int last = pack == 0 ? 0 : 5;
    int written = 0;
    for (int k = first; k <= last; ++k) {
        const QString rel = QStringLiteral("Variants\\EGE\\Pack%1\\%2.vrfp").arg(pack).arg(k);
        if (!QFileInfo::exists(dir + QString(rel).replace(u'\\', u'/')))
            continue;
        const QString name = pack == 0 ? QStringLiteral("Вариант 0")
                                       : QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack);
        IniWriteString(list, section, name, rel);
        ++written;
    }
    if (written == 0)
        toolFail(QStringLiteral("no pack files in %1Variants/EGE/Pack%2/").arg(dir).arg(pack));
    return 0;
}

int run(const QStringList &args)
{
    const QString cmd = args.value(1);
    if (cmd == "pack" && args.size() == 4)
        return cmdPack(args[2], args[3]);
    if (cmd == "dump" && args.size() == 3)
        return cmdDump(args[2], QString());
    if (cmd == "dump" && args.size() == 5 && args[3] == "--pictures")
        return cmdDump(args[2], args[4]);
    if (cmd == "check" && args.size() == 3)
        return cmdCheck(args[2]);
    if (cmd == "register" && args.size() == 4)
        return cmdRegister(args[2], args[3]);
    toolFail(QString::fromLatin1(kUsage));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception &e) {
        QByteArray msg = QByteArray("vrftool: ") + e.what();
        msg.replace('\n', ' ');
        fprintf(stderr, "%s\n", msg.constData());
        return 1;
    }
}
