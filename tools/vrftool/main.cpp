// vrftool: authoring and inspection of variant files and packs.
//
//   vrftool pack <folder> <out.vrfp | out.vrf>
//   vrftool speak <folder>
//   vrftool dump <file.vrf | file.vrfp> [--pictures <dir>] [--audio <dir>]
//   vrftool check <file.vrf | file.vrfp>
//   vrftool register <data folder> <pack number>
//
// Exit status 0 on success; otherwise 1 with a one-line message on stderr.

#include "IniFile.h"
#include "PackStore.h"
#include "VariantFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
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
    "usage: vrftool pack <folder> <out.vrfp|out.vrf> | speak <folder> | "
    "dump <file> [--pictures <dir>] [--audio <dir>] | check <file> | register <data folder> <pack number>";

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

// The first `count` entries; the rest of the five stay empty.
std::array<QString, 5> someLines(const QString &dir, const char *name, int count)
{
    const QStringList lines = textLines(dir + QLatin1String(name));
    if (lines.size() != count)
        toolFail(QStringLiteral("%1%2 must hold exactly %3 lines, not %4")
                     .arg(dir, QLatin1String(name))
                     .arg(count)
                     .arg(lines.size()));
    std::array<QString, 5> out;
    for (int i = 0; i < count; ++i)
        out[size_t(i)] = lines[i];
    return out;
}

std::array<QString, 5> fiveLines(const QString &dir, const char *name)
{
    return someLines(dir, name, 5);
}

void readPicture(VariantContent &c, const QString &dir, int k)
{
    const QString path = dir + QLatin1String(kPictureFiles[k - 1]);
    if (!QFileInfo::exists(path))
        return;
    QByteArray bytes = readFile(path);
    QImage image;
    if (!image.loadFromData(bytes, "JPEG"))
        toolFail(QStringLiteral("%1 is not a JPEG image").arg(path));
    c.PictureData[size_t(k - 1)] = std::move(bytes);
    c.Pictures[size_t(k - 1)] = std::move(image);
}

// The folder's format: "format.txt" holding "2022" marks the 2022 layout;
// without the file the folder is of the classic layout.
ExamFormat folderFormat(const QString &dir)
{
    const QString path = dir + QStringLiteral("format.txt");
    if (!QFileInfo::exists(path))
        return ExamFormat::Classic;
    const QString word = textLines(path).join(u' ').trimmed();
    if (word == QStringLiteral("2022"))
        return ExamFormat::Y2022;
    if (word == QStringLiteral("classic"))
        return ExamFormat::Classic;
    toolFail(QStringLiteral("%1 must hold \"2022\" or \"classic\", not \"%2\"").arg(path, word.left(40)));
}

QString questionWavName(int i) // i = 0..4
{
    return QStringLiteral("question%1.wav").arg(i + 1);
}

// ---- Speech ---------------------------------------------------------------------

// Runs a program with arguments (no shell), feeding `input`; fails with its
// error output.
void runProgram(const QString &program, const QStringList &args, const QByteArray &input)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty())
        toolFail(QStringLiteral("%1 is not installed; it is needed to speak the interview questions "
                                "(or supply question<N>.wav files)")
                     .arg(program));
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(exe, args);
    if (!p.waitForStarted(30000))
        toolFail(QStringLiteral("cannot start %1").arg(exe));
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        toolFail(QStringLiteral("%1 did not finish").arg(program));
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        toolFail(QStringLiteral("%1 failed: %2")
                     .arg(program, QString::fromLocal8Bit(p.readAllStandardError()).simplified().left(200)));
}

// One interview question spoken by espeak-ng and brought by sox to the form
// the station plays: PCM 16-bit mono 44100 Hz, a short pause around it. The
// text goes through standard input, so nothing in it is read as an option.
QByteArray speak(const QString &text)
{
    if (text.trimmed().isEmpty())
        toolFail(QStringLiteral("an empty interview question cannot be spoken"));
    QTemporaryDir work;
    if (!work.isValid())
        toolFail(QStringLiteral("cannot create a temporary folder"));
    const QString voice = work.filePath(QStringLiteral("voice.wav"));
    const QString out = work.filePath(QStringLiteral("out.wav"));
    runProgram(QStringLiteral("espeak-ng"),
               {QStringLiteral("-v"), QStringLiteral("en-gb"), QStringLiteral("-s"), QStringLiteral("140"),
                QStringLiteral("-w"), voice, QStringLiteral("--stdin")},
               text.toUtf8() + '\n');
    runProgram(QStringLiteral("sox"),
               {voice, QStringLiteral("-r"), QString::number(kInterviewAudioRate), QStringLiteral("-c"),
                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                QStringLiteral("signed-integer"), out, QStringLiteral("pad"), QStringLiteral("0.15"),
                QStringLiteral("0.25"), QStringLiteral("norm"), QStringLiteral("-3")},
               QByteArray());
    const QByteArray wav = readFile(out);
    const QString problem = InterviewAudioProblem(wav);
    if (!problem.isEmpty())
        toolFail(QStringLiteral("the spoken question \"%1\" cannot be used: %2").arg(text.left(40), problem));
    return wav;
}

// The 2022 layout; interview questions without a WAV file are spoken when
// `speakMissing` is set, else left without audio.
VariantContent readFolder2022(const QString &dir, bool speakMissing)
{
    for (const char *classic : {"questions.txt", "plan3.txt", "task3-1.jpg", "task3-2.jpg", "task3-3.jpg"})
        if (QFileInfo::exists(dir + QLatin1String(classic)))
            toolFail(QStringLiteral("%1%2 belongs to the classic layout, not to a 2022 variant")
                         .arg(dir, QLatin1String(classic)));
    VariantContent c;
    c.Format = ExamFormat::Y2022;
    c.Task1Text = paragraph(dir, "task1.txt");
    c.ReadingText = paragraph(dir, "reading.txt");
    c.Task2Text = paragraph(dir, "task2.txt");
    c.Task2Questions = someLines(dir, "points.txt", 4);
    c.Task3Text = paragraph(dir, "task3.txt");
    c.InterviewQuestions = fiveLines(dir, "interview.txt");
    c.Task4Text = paragraph(dir, "task4.txt");
    c.Task4Items = someLines(dir, "plan4.txt", 4);
    for (int k : {1, 5, 6})
        readPicture(c, dir, k);
    for (int i = 0; i < 5; ++i) {
        const QString path = dir + questionWavName(i);
        if (QFileInfo::exists(path)) {
            QByteArray wav = readFile(path);
            const QString problem = InterviewAudioProblem(wav);
            if (!problem.isEmpty())
                toolFail(QStringLiteral("%1: %2 (it must be PCM 16-bit mono 44100 Hz)").arg(path, problem));
            c.InterviewAudio[size_t(i)] = std::move(wav);
        } else if (speakMissing) {
            c.InterviewAudio[size_t(i)] = speak(c.InterviewQuestions[size_t(i)]);
        }
    }
    return c;
}

VariantContent readFolder(const QString &folder)
{
    const QString dir = QDir(folder).absolutePath() + u'/';
    if (!QFileInfo(dir).isDir())
        toolFail(QStringLiteral("%1 is not a folder").arg(folder));
    if (folderFormat(dir) == ExamFormat::Y2022)
        return readFolder2022(dir, true);
    VariantContent c;
    c.Task1Text = paragraph(dir, "task1.txt");
    c.ReadingText = paragraph(dir, "reading.txt");
    c.Task2Text = paragraph(dir, "task2.txt");
    c.Task2Questions = fiveLines(dir, "questions.txt");
    c.Task3Text = paragraph(dir, "task3.txt");
    c.Task3Items = fiveLines(dir, "plan3.txt");
    c.Task4Text = paragraph(dir, "task4.txt");
    c.Task4Items = fiveLines(dir, "plan4.txt");
    for (int k = 1; k <= kVariantPictureCount; ++k)
        readPicture(c, dir, k);
    return c;
}

// Writes the WAV files of the interview questions that lack one into a 2022
// authoring folder, so they can be listened to (and replaced) before packing.
int cmdSpeak(const QString &folder)
{
    const QString dir = QDir(folder).absolutePath() + u'/';
    if (!QFileInfo(dir).isDir())
        toolFail(QStringLiteral("%1 is not a folder").arg(folder));
    if (folderFormat(dir) != ExamFormat::Y2022)
        toolFail(QStringLiteral("%1 is not a 2022 variant folder (format.txt holding \"2022\")").arg(folder));
    const VariantContent c = readFolder2022(dir, false);
    QTextStream out(stdout);
    for (int i = 0; i < 5; ++i) {
        if (!c.InterviewAudio[size_t(i)].isEmpty())
            continue;
        const QByteArray wav = speak(c.InterviewQuestions[size_t(i)]);
        const QString path = dir + questionWavName(i);
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(wav) != wav.size() || !f.commit())
            toolFail(QStringLiteral("cannot write %1").arg(path));
        out << path << '\n';
    }
    return 0;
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

bool writeOut(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int cmdDump(const QString &file, const QString &pictureDir, const QString &audioDir)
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
    QByteArray audio = "[";
    for (int i = 0; i < 5; ++i)
        if (!c.InterviewAudio[size_t(i)].isEmpty())
            audio += (audio.size() > 1 ? ", " : "") + QByteArray::number(i + 1);
    audio += "]";
    out += "  \"Pictures\": " + pictures + ",\n";
    out += QByteArray("  \"Format\": ") + (c.Format == ExamFormat::Y2022 ? "\"2022\"" : "\"classic\"") + ",\n";
    out += "  \"InterviewQuestions\": " + jsonStrings(c.InterviewQuestions) + ",\n";
    out += "  \"InterviewAudio\": " + audio + "\n}\n";
    if (!pictureDir.isEmpty()) {
        if (!QDir().mkpath(pictureDir))
            toolFail(QStringLiteral("cannot create %1").arg(pictureDir));
        for (int k = 1; k <= kVariantPictureCount; ++k) {
            if (!c.hasPicture(k))
                continue;
            const QString path = QDir(pictureDir).filePath(QStringLiteral("out%1.jpg").arg(k));
            if (!writeOut(path, c.pictureData(k)))
                toolFail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    if (!audioDir.isEmpty()) {
        if (!QDir().mkpath(audioDir))
            toolFail(QStringLiteral("cannot create %1").arg(audioDir));
        for (int i = 0; i < 5; ++i) {
            if (c.InterviewAudio[size_t(i)].isEmpty())
                continue;
            const QString path = QDir(audioDir).filePath(questionWavName(i));
            if (!writeOut(path, c.InterviewAudio[size_t(i)]))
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
    for (const VariantNote &n : notes) {
        out << file;
        if (n.line > 0)
            out << ':' << n.line;
        out << ": note: " << n.text << '\n';
    }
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
        if (!QFileInfo::exists(PackFilePath(dir, rel)))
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
    if (cmd == "speak" && args.size() == 3)
        return cmdSpeak(args[2]);
    if (cmd == "dump" && args.size() >= 3 && args.size() % 2 == 1) {
        QString pictures, audio;
        for (qsizetype i = 3; i + 1 < args.size(); i += 2) {
            QString *target = args[i] == "--pictures" ? &pictures : args[i] == "--audio" ? &audio : nullptr;
            if (!target || !target->isEmpty() || args[i + 1].isEmpty())
                toolFail(QString::fromLatin1(kUsage));
            *target = args[i + 1];
        }
        return cmdDump(args[2], pictures, audio);
    }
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
