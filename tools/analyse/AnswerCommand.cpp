// vemlo-analyse answer FILE.wav [--json]

#include "AnalyseCommands.h"

#include "AttemptSummary.h"
#include "SpeechAnalysis.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A number with a decimal comma, as Russian text writes it.
QString decimal(double v, int digits)
{
    return QString::number(v, 'f', digits).replace(QLatin1Char('.'), QLatin1Char(','));
}

void printFigures(const QString &file, const speech::AnswerFigures &f, QTextStream &out)
{
    out << "Файл: " << file << '\n' << "Длина: " << MinSec(f.lengthMs) << '\n';
    if (f.noSpeech()) {
        out << "Речь: не слышна\n";
    } else {
        out << "Речь: " << MinSec(f.spokenMs) << " (из них голос звучит " << MinSec(f.voicedMs) << ")\n"
            << "Пауз дольше 3 с: " << f.longPauses << '\n'
            << "Самая долгая пауза: " << MinSec(f.longestPauseMs) << '\n';
    }
    out << "Перегрузка: " << decimal(f.clippedShare * 100.0, 2) << " % отрезков по 50 мс\n";
    if (f.lengthMs == 0) {
        out << "Уровень фона и пик: звука в файле нет\n";
    } else if (f.peakDbfs <= speech::QuietestDbfs) {
        out << "Уровень фона и пик: тишина (все отсчёты нулевые)\n";
    } else {
        out << "Уровень фона: " << decimal(f.noiseFloorDbfs, 1)
            << " дБ от полной шкалы (тише него лишь 10 % отрезков по 50 мс)\n"
            << "Пик: " << decimal(f.peakDbfs, 1) << " дБ от полной шкалы\n";
        if (f.noiseFloorDbfs > speech::NoiseFloorCapDbfs)
            out << "  фон выше " << decimal(speech::NoiseFloorCapDbfs, 0)
                << " дБ: это не шум комнаты, а ровный звук (гул, тон); звуком считается всё, что громче "
                << decimal(speech::NoiseFloorCapDbfs + speech::VoiceMarginDb, 0) << " дБ\n";
    }
    out << "Почти не слышно: " << (f.silent ? "да" : "нет") << '\n'
        << "Перегружено: " << (f.clipped ? "да" : "нет") << '\n';
}

} // namespace

int RunAnswerCommand(const QStringList &args, AnalyseIo io)
{
    bool json = false;
    QString file;
    for (const QString &a : args) {
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            io.err << "vemlo-analyse: неизвестный параметр «" << a << "»\n";
            PrintCommandUsage(io.err, kAnswerArgs);
            return kExitUsage;
        } else if (!file.isEmpty()) {
            io.err << "vemlo-analyse: можно указать только один файл\n";
            PrintCommandUsage(io.err, kAnswerArgs);
            return kExitUsage;
        } else {
            file = a;
        }
    }
    if (file.isEmpty()) {
        PrintCommandUsage(io.err, kAnswerArgs);
        return kExitUsage;
    }
    QString error;
    const auto fig = speech::AnalyseWavFile(file, &error);
    if (!fig) {
        io.err << "vemlo-analyse: " << error << '\n';
        return kExitFailed;
    }
    if (json) {
        QJsonObject o = FiguresToJson(*fig);
        o.insert(QStringLiteral("file"), file);
        io.out << QJsonDocument(o).toJson(QJsonDocument::Indented);
        return kExitOk;
    }
    printFigures(file, *fig, io.out);
    return kExitOk;
}
