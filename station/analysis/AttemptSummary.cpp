#include "AttemptSummary.h"

#include "BuildSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

const char *const kSummaryJsonName = "summary.json";
const char *const kSummaryTextName = "summary.txt";

namespace {

const QSet<QString> &knownKeys()
{
    static const QSet<QString> keys{QStringLiteral("summaryFormat"), QStringLiteral("station"),
                                    QStringLiteral("student"),       QStringLiteral("date"),
                                    QStringLiteral("variant"),       QStringLiteral("answers")};
    return keys;
}

QString secondsWord(qint64 s)
{
    const qint64 n100 = s % 100, n10 = s % 10;
    if (n100 >= 11 && n100 <= 14)
        return QStringLiteral("секунд");
    if (n10 == 1)
        return QStringLiteral("секунда");
    if (n10 >= 2 && n10 <= 4)
        return QStringLiteral("секунды");
    return QStringLiteral("секунд");
}

QString minutesWord(qint64 m)
{
    const qint64 n100 = m % 100, n10 = m % 10;
    if (n100 >= 11 && n100 <= 14)
        return QStringLiteral("минут");
    if (n10 == 1)
        return QStringLiteral("минута");
    if (n10 >= 2 && n10 <= 4)
        return QStringLiteral("минуты");
    return QStringLiteral("минут");
}

// "1 минута 12 секунд", "5 секунд".
QString durationWords(qint64 ms)
{
    const qint64 total = std::max<qint64>(0, ms / 1000);
    const qint64 m = total / 60, s = total % 60;
    if (m == 0)
        return QStringLiteral("%1 %2").arg(s).arg(secondsWord(s));
    if (s == 0)
        return QStringLiteral("%1 %2").arg(m).arg(minutesWord(m));
    return QStringLiteral("%1 %2 %3 %4").arg(m).arg(minutesWord(m)).arg(s).arg(secondsWord(s));
}

// "Вариант: Вариант 1 Пакет 2 (ЕГЭ с 2022 года)".
QString variantLine(const AttemptSummary &s)
{
    const QString name = s.variantName.isEmpty() ? QStringLiteral("не указан") : s.variantName;
    const QString format = ExamFormatRu(s.variantFormat);
    return format.isEmpty() ? QStringLiteral("Вариант: %1").arg(name)
                            : QStringLiteral("Вариант: %1 (%2)").arg(name, format);
}

bool saveAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("Не удалось записать %1: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

} // namespace

QString AttemptSummary::studentName() const
{
    return (surname + QLatin1Char(' ') + firstName).trimmed();
}

QString StationVersion()
{
    return QStringLiteral(VEMLO_VERSION);
}

QList<AnswerSummary> AnalyseAnswers(const QString &recordFolder)
{
    QList<AnswerSummary> answers;
    const QDir dir(recordFolder);
    for (int n = 1; n <= kAnswerCount; ++n) {
        AnswerSummary a;
        a.number = n;
        a.file = QStringLiteral("Answer%1.wav").arg(n);
        const QString path = dir.filePath(a.file);
        if (!QFileInfo::exists(path)) {
            a.error = QStringLiteral("no recording");
        } else if (auto fig = speech::AnalyseWavFile(path, &a.error)) {
            a.recorded = true;
            a.figures = *fig;
            a.lengthMs = fig->lengthMs;
        }
        answers.append(a);
    }
    return answers;
}

QString ExamFormatRu(const QString &format)
{
    if (format == QLatin1String("classic"))
        return QStringLiteral("ЕГЭ до 2022 года");
    if (format == QLatin1String("2022"))
        return QStringLiteral("ЕГЭ с 2022 года");
    return format;
}

QString ReadingNoneHeardRu(bool speechHeard)
{
    return speechHeard ? QStringLiteral("не распознано") : QStringLiteral("не слышно");
}

QString AnswerWarning(int number, const speech::AnswerFigures &f)
{
    if (f.silent)
        return QStringLiteral("Ответ %1 почти не слышен: проверьте микрофон и громкость записи")
            .arg(number);
    if (f.clipped)
        return QStringLiteral("Ответ %1 записан с перегрузкой: говорите тише или уменьшите громкость записи")
            .arg(number);
    return QString();
}

QString MinSec(qint64 ms)
{
    const qint64 total = std::max<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2").arg(total / 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString CompactFigures(const AnswerSummary &a)
{
    if (!a.recorded)
        return QStringLiteral("нет записи");
    const auto &f = a.figures;
    QStringList parts;
    if (f.noSpeech()) // and so no pauses between words
        parts << QStringLiteral("речь не слышна");
    else if (f.longPauses > 0)
        parts << QStringLiteral("речь %1").arg(MinSec(f.spokenMs))
              << QStringLiteral("пауз > 3 с: %1, самая долгая %2")
                     .arg(f.longPauses)
                     .arg(MinSec(f.longestPauseMs));
    else
        parts << QStringLiteral("речь %1").arg(MinSec(f.spokenMs)) << QStringLiteral("пауз > 3 с нет");
    if (a.endedEarly)
        parts << QStringLiteral("осталось %1").arg(MinSec(a.timeLeftMs));
    return parts.join(QStringLiteral(" · "));
}

QString SpokenFigures(const AnswerSummary &a)
{
    if (!a.recorded)
        return QStringLiteral("Ответ %1: нет записи").arg(a.number);
    const auto &f = a.figures;
    QString s = QStringLiteral("Ответ %1: длина %2, ").arg(a.number).arg(durationWords(a.lengthMs));
    if (f.noSpeech()) // and so no pauses between words
        s += QStringLiteral("речь не слышна");
    else if (f.longPauses > 0)
        s += QStringLiteral("речь %1, пауз дольше трёх секунд: %2, самая долгая %3")
                 .arg(durationWords(f.spokenMs))
                 .arg(f.longPauses)
                 .arg(durationWords(f.longestPauseMs));
    else
        s += QStringLiteral("речь %1, пауз дольше трёх секунд нет").arg(durationWords(f.spokenMs));
    if (a.endedEarly)
        s += QStringLiteral(", закончен досрочно, оставалось %1").arg(durationWords(a.timeLeftMs));
    return s;
}

QJsonObject FiguresToJson(const speech::AnswerFigures &f)
{
    return QJsonObject{
        {QStringLiteral("lengthMs"), double(f.lengthMs)},
        {QStringLiteral("spokenMs"), double(f.spokenMs)},
        {QStringLiteral("voicedMs"), double(f.voicedMs)},
        {QStringLiteral("pausesOver3s"), f.longPauses},
        {QStringLiteral("longestPauseMs"), double(f.longestPauseMs)},
        {QStringLiteral("clippedShare"), f.clippedShare},
        {QStringLiteral("noiseFloorDbfs"), std::round(f.noiseFloorDbfs * 10) / 10},
        {QStringLiteral("noiseFloorMeasured"), f.noiseFloorMeasured},
        {QStringLiteral("peakDbfs"), std::round(f.peakDbfs * 10) / 10},
        {QStringLiteral("silent"), f.silent},
        {QStringLiteral("clipped"), f.clipped},
    };
}

namespace {
speech::AnswerFigures figuresFromJson(const QJsonObject &o)
{
    speech::AnswerFigures f;
    f.lengthMs = qint64(o.value(QStringLiteral("lengthMs")).toDouble());
    f.spokenMs = qint64(o.value(QStringLiteral("spokenMs")).toDouble());
    f.voicedMs = qint64(o.value(QStringLiteral("voicedMs")).toDouble());
    f.longPauses = o.value(QStringLiteral("pausesOver3s")).toInt();
    f.longestPauseMs = qint64(o.value(QStringLiteral("longestPauseMs")).toDouble());
    f.clippedShare = o.value(QStringLiteral("clippedShare")).toDouble();
    f.noiseFloorDbfs = o.value(QStringLiteral("noiseFloorDbfs")).toDouble(-100);
    f.noiseFloorMeasured = o.value(QStringLiteral("noiseFloorMeasured")).toBool();
    f.peakDbfs = o.value(QStringLiteral("peakDbfs")).toDouble(-100);
    f.silent = o.value(QStringLiteral("silent")).toBool();
    f.clipped = o.value(QStringLiteral("clipped")).toBool();
    return f;
}
} // namespace

QJsonObject SummaryToJson(const AttemptSummary &s)
{
    QJsonArray answers;
    for (const AnswerSummary &a : s.answers) {
        QJsonObject o{{QStringLiteral("number"), a.number},
                      {QStringLiteral("file"), a.file},
                      {QStringLiteral("recorded"), a.recorded}};
        if (a.recorded) {
            const QJsonObject fig = FiguresToJson(a.figures);
            for (auto it = fig.begin(); it != fig.end(); ++it)
                o.insert(it.key(), it.value());
        } else {
            o.insert(QStringLiteral("error"), a.error);
        }
        o.insert(QStringLiteral("lengthMs"), double(a.lengthMs));
        o.insert(QStringLiteral("endedEarly"), a.endedEarly);
        if (a.endedEarly)
            o.insert(QStringLiteral("timeLeftMs"), double(a.timeLeftMs));
        answers.append(o);
    }
    QJsonObject root{
        {QStringLiteral("summaryFormat"), kSummaryFormat},
        {QStringLiteral("station"), QJsonObject{{QStringLiteral("version"), s.stationVersion}}},
        {QStringLiteral("student"), QJsonObject{{QStringLiteral("surname"), s.surname},
                                                {QStringLiteral("firstName"), s.firstName},
                                                {QStringLiteral("class"), s.className}}},
        {QStringLiteral("date"), s.date.toString(Qt::ISODate)},
        {QStringLiteral("variant"), QJsonObject{{QStringLiteral("name"), s.variantName},
                                                {QStringLiteral("format"), s.variantFormat}}},
        {QStringLiteral("answers"), answers},
    };
    for (const SummarySection &sec : s.sections)
        if (!sec.key.isEmpty() && !knownKeys().contains(sec.key))
            root.insert(sec.key, sec.json);
    return root;
}

QString SummaryToText(const AttemptSummary &s)
{
    QStringList lines;
    lines << QStringLiteral("Итоги тестирования") << QStringLiteral("Ученик: %1").arg(s.studentName())
          << QStringLiteral("Класс: %1").arg(s.className)
          << QStringLiteral("Дата: %1").arg(s.date.toString(QStringLiteral("dd.MM.yyyy"))) << variantLine(s)
          << QStringLiteral("Версия станции: %1").arg(s.stationVersion) << QString();
    for (const AnswerSummary &a : s.answers) {
        if (!a.recorded) {
            lines << QStringLiteral("Ответ %1: нет записи").arg(a.number);
            continue;
        }
        const auto &f = a.figures;
        if (f.noSpeech()) {
            lines
                << QStringLiteral("Ответ %1: длина %2, речь не слышна").arg(a.number).arg(MinSec(a.lengthMs));
        } else {
            lines << QStringLiteral("Ответ %1: длина %2, речь %3")
                         .arg(a.number)
                         .arg(MinSec(a.lengthMs), MinSec(f.spokenMs));
            lines << QStringLiteral("  пауз дольше 3 с: %1, самая долгая пауза: %2")
                         .arg(f.longPauses)
                         .arg(MinSec(f.longestPauseMs));
        }
        if (a.endedEarly)
            lines << QStringLiteral("  закончен досрочно, оставалось %1").arg(MinSec(a.timeLeftMs));
        const QString warning = AnswerWarning(a.number, f);
        if (!warning.isEmpty())
            lines << QStringLiteral("  ") + warning;
    }
    for (const SummarySection &sec : s.sections) {
        if (sec.textLines.isEmpty())
            continue;
        lines << QString() << sec.title;
        lines << sec.textLines;
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

std::optional<AttemptSummary> SummaryFromJson(const QByteArray &json, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) {
        if (error)
            *error = pe.error != QJsonParseError::NoError ? pe.errorString()
                                                          : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("summaryFormat")).toInt() < 1
        || !root.value(QStringLiteral("answers")).isArray()) {
        if (error)
            *error = QStringLiteral("not an attempt summary");
        return std::nullopt;
    }
    AttemptSummary s;
    const QJsonObject student = root.value(QStringLiteral("student")).toObject();
    s.surname = student.value(QStringLiteral("surname")).toString();
    s.firstName = student.value(QStringLiteral("firstName")).toString();
    s.className = student.value(QStringLiteral("class")).toString();
    s.date = QDate::fromString(root.value(QStringLiteral("date")).toString(), Qt::ISODate);
    const QJsonObject variant = root.value(QStringLiteral("variant")).toObject();
    s.variantName = variant.value(QStringLiteral("name")).toString();
    s.variantFormat = variant.value(QStringLiteral("format")).toString();
    s.stationVersion = root.value(QStringLiteral("station")).toObject().value(QStringLiteral("version")).toString();
    for (const QJsonValue &v : root.value(QStringLiteral("answers")).toArray()) {
        const QJsonObject o = v.toObject();
        AnswerSummary a;
        a.number = o.value(QStringLiteral("number")).toInt();
        a.file = o.value(QStringLiteral("file")).toString();
        a.recorded = o.value(QStringLiteral("recorded")).toBool();
        a.error = o.value(QStringLiteral("error")).toString();
        a.lengthMs = qint64(o.value(QStringLiteral("lengthMs")).toDouble());
        a.endedEarly = o.value(QStringLiteral("endedEarly")).toBool();
        a.timeLeftMs = qint64(o.value(QStringLiteral("timeLeftMs")).toDouble());
        if (a.recorded)
            a.figures = figuresFromJson(o);
        s.answers.append(a);
    }
    for (auto it = root.begin(); it != root.end(); ++it)
        if (!knownKeys().contains(it.key()) && it.value().isObject())
            s.sections.append(SummarySection{it.key(), it.value().toObject(), QString(), {}});
    return s;
}

bool WriteAttemptSummary(const QString &recordFolder, const AttemptSummary &summary, QString *error)
{
    const QDir dir(recordFolder);
    const QByteArray json = QJsonDocument(SummaryToJson(summary)).toJson(QJsonDocument::Indented);
    return saveAtomically(dir.filePath(QString::fromLatin1(kSummaryJsonName)), json, error)
        && saveAtomically(dir.filePath(QString::fromLatin1(kSummaryTextName)),
                          SummaryToText(summary).toUtf8(), error);
}

std::optional<AttemptSummary> ReadAttemptSummary(const QString &recordFolder, QString *error)
{
    QFile f(QDir(recordFolder).filePath(QString::fromLatin1(kSummaryJsonName)));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    return SummaryFromJson(f.read(1 << 20), error);
}
