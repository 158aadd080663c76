// vemlo-analyse reading --text TEXT.txt FILE.wav|FOLDER [--json]
// How much of a text a recording reads aloud: each word heard or not, with
// times, the share heard, the pace and the long pauses. Given a folder, the
// answer 1 of each teacher's bundle in it, one row per bundle.

#include "AnalyseCommands.h"

#include "AttemptSummary.h"
#include "FileReasons.h"
#include "ReadingAnalysis.h"
#include "ReadingSummary.h"
#include "SphinxAligner.h"
#include "TeacherBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <algorithm>

using namespace vemlo::reading;

namespace {

// Seconds with a decimal comma, as Russian text writes them.
QString secs(int ms)
{
    return QString::number(ms / 1000.0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The text file: UTF-8 (a byte order mark is allowed), line breaks read as spaces.
bool readText(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = CannotOpenRu(path);
        return false;
    }
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = toUtf16(f.read(1 << 20));
    if (toUtf16.hasError()) {
        *error = QStringLiteral("Файл «%1» — не текст в кодировке UTF-8").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (s.startsWith(QChar(0xFEFF)))
        s.remove(0, 1);
    *text = s.simplified();
    if (text->isEmpty()) {
        *error = QStringLiteral("В файле «%1» нет текста").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

void printReport(const QString &file, const ReadingReport &r, QTextStream &out)
{
    out << "Файл: " << file << '\n';
    for (const QString &line : readingSummaryLinesRu(r))
        out << line << '\n';
    out << "Запись: " << secs(r.recordingMs) << " с, чтение " << secs(r.readingMs) << " с\n";
    for (const ReadingPause &p : r.pauses)
        out << "  пауза " << secs(p.startMs) << "–" << secs(p.endMs) << " с (" << secs(p.lengthMs())
            << " с) после «" << r.words[p.afterWord].text << "»\n";
    out << "Слова:\n";
    for (int i = 0; i < r.words.size(); ++i) {
        const ReadingWord &w = r.words[i];
        out << qSetFieldWidth(5) << (i + 1) << qSetFieldWidth(0) << ' ' << qSetFieldWidth(18) << Qt::left
            << w.text << qSetFieldWidth(0) << Qt::right << ' ';
        if (!w.known)
            out << "не проверено (нет произношения)";
        else if (w.heard)
            out << "услышано " << secs(w.startMs) << "–" << secs(w.endMs);
        else
            out << "НЕ УСЛЫШАНО";
        out << '\n';
    }
}

QString percent(double share)
{
    return QString::number(share * 100.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" %");
}

// The share heard, or why nothing was: no speech, or sound without the text.
QString heardCell(const ReadingReport &r)
{
    return r.heardCount > 0 ? percent(r.heardShare) : ReadingNoneHeardRu(!r.noSpeech());
}

// Answer 1 of every bundle in the folder against the text: a table, or a
// JSON array of the reports with the bundle's file name.
int runOverBundles(const QString &text, const QString &folder, bool json, AnalyseIo io)
{
    const QDir dir(folder);
    const QFileInfoList bundles = dir.entryInfoList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")},
                                                    QDir::Files | QDir::Readable, QDir::Name);
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        io.err << "vemlo-analyse: не удалось создать временную папку\n";
        return kExitFailed;
    }
    SphinxAligner aligner;
    QString why;
    if (!aligner.isAvailable(&why)) {
        io.err << "vemlo-analyse: " << why << '\n';
        return kExitUnavailable;
    }
    const QString wav = scratch.filePath(QStringLiteral("Answer1.wav"));
    QJsonArray list;
    QList<QStringList> table{{QStringLiteral("Услышано"), QStringLiteral("Темп, слов/мин"),
                              QStringLiteral("Пауз > 2 с"), QStringLiteral("Файл")}};
    for (const QFileInfo &fi : bundles) {
        QString error;
        ReadingReport r;
        if (ExtractBundleFile(fi.absoluteFilePath(), QStringLiteral("Answer1.wav"), wav, &error)) {
            r = analyseReadingFile(text, wav, aligner);
            if (!r.ok())
                error = r.message;
        }
        QFile::remove(wav);
        if (json) {
            QJsonObject o = error.isEmpty() ? readingReportToJson(r) : QJsonObject{{QStringLiteral("error"), error}};
            o.insert(QStringLiteral("file"), fi.fileName());
            list.append(o);
        } else if (!error.isEmpty()) {
            table << QStringList{QStringLiteral("(%1)").arg(error), QString(), QString(), fi.fileName()};
        } else {
            table << QStringList{
                heardCell(r),
                r.wordsPerMinute < 0 ? QStringLiteral("—") : QString::number(qRound(r.wordsPerMinute)),
                r.heardCount < 2 ? QStringLiteral("—") : QString::number(r.pauses.size()), fi.fileName()};
        }
    }
    if (json) {
        io.out << QJsonDocument(list).toJson(QJsonDocument::Indented);
        return kExitOk;
    }
    if (bundles.isEmpty()) {
        io.out << "В папке нет архивов с ответами.\n";
        return kExitOk;
    }
    QList<int> widths(table.front().size(), 0);
    for (const QStringList &row : table)
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], int(row[c].size()));
    for (const QStringList &row : table) {
        for (int c = 0; c < row.size(); ++c) {
            io.out << row[c];
            if (c + 1 < row.size())
                io.out << QString(widths[c] - row[c].size() + 2, QLatin1Char(' '));
        }
        io.out << '\n';
    }
    return kExitOk;
}

} // namespace

int RunReadingCommand(const QStringList &args, AnalyseIo io)
{
    QString textPath, wavPath;
    bool json = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a == QLatin1String("--text")) {
            if (i + 1 >= args.size()) {
                io.err << "vemlo-analyse: после --text нужно имя файла с текстом\n";
                PrintCommandUsage(io.err, kReadingArgs);
                return kExitUsage;
            }
            textPath = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            io.err << "vemlo-analyse: неизвестный параметр «" << a << "»\n";
            PrintCommandUsage(io.err, kReadingArgs);
            return kExitUsage;
        } else if (wavPath.isEmpty()) {
            wavPath = a;
        } else {
            io.err << "vemlo-analyse: можно проверить только одну запись за раз\n";
            PrintCommandUsage(io.err, kReadingArgs);
            return kExitUsage;
        }
    }
    if (textPath.isEmpty() || wavPath.isEmpty()) {
        PrintCommandUsage(io.err, kReadingArgs);
        return kExitUsage;
    }
    QString text, error;
    if (!readText(textPath, &text, &error)) {
        io.err << "vemlo-analyse: " << error << '\n';
        return kExitFailed;
    }
    if (QFileInfo(wavPath).isDir())
        return runOverBundles(text, wavPath, json, io);
    SphinxAligner aligner;
    const ReadingReport r = analyseReadingFile(text, wavPath, aligner);
    if (json) {
        QJsonObject o = readingReportToJson(r);
        o.insert(QStringLiteral("file"), wavPath);
        io.out << QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else if (r.ok()) {
        printReport(wavPath, r, io.out);
    }
    io.out.flush();
    switch (r.status) {
    case ReadingReport::Status::Ok:
        return kExitOk;
    case ReadingReport::Status::Unavailable:
        io.err << "vemlo-analyse: " << r.message << '\n';
        return kExitUnavailable;
    default:
        io.err << "vemlo-analyse: " << r.message << '\n';
        return kExitFailed;
    }
}
