// vemlo-analyse answer FILE.wav [--json]

#include "AnalyseCommands.h"

#include "AttemptSummary.h"
#include "SpeechAnalysis.h"

#include <QJsonDocument>
#include <QJsonObject>

int RunAnswerCommand(const QStringList &args, AnalyseIo io)
{
    bool json = false;
    QString file;
    for (const QString &a : args) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            io.err << "usage: vemlo-analyse answer FILE.wav [--json]\n";
            return kExitUsage;
        } else
            file = a;
    }
    if (file.isEmpty()) {
        io.err << "usage: vemlo-analyse answer FILE.wav [--json]\n";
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
    io.out << "Файл: " << file << '\n'
           << "Длина: " << MinSec(fig->lengthMs) << '\n'
           << "Речь: " << MinSec(fig->spokenMs) << " (звучащих кадров " << MinSec(fig->voicedMs) << ")\n"
           << "Пауз дольше 3 с: " << fig->longPauses << '\n'
           << "Самая долгая пауза: " << MinSec(fig->longestPauseMs) << '\n'
           << "Перегрузка: " << QString::number(fig->clippedShare * 100.0, 'f', 2) << " % кадров\n"
           << "Уровень шума: " << QString::number(fig->noiseFloorDbfs, 'f', 1) << " дБ, пик "
           << QString::number(fig->peakDbfs, 'f', 1) << " дБ\n"
           << "Почти не слышно: " << (fig->silent ? "да" : "нет") << '\n'
           << "Перегружено: " << (fig->clipped ? "да" : "нет") << '\n';
    return kExitOk;
}
