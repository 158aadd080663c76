// vemlo-analyse bundles FOLDER [--json]

#include "AnalyseCommands.h"

#include "TeacherBundle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int RunBundlesCommand(const QStringList &args, AnalyseIo io)
{
    bool json = false;
    QString folder;
    for (const QString &a : args) {
        if (a == QLatin1String("--json")) {
            json = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            io.err << "vemlo-analyse: неизвестный параметр «" << a << "»\n";
            PrintCommandUsage(io.err, kBundlesArgs);
            return kExitUsage;
        } else if (!folder.isEmpty()) {
            io.err << "vemlo-analyse: можно указать только одну папку\n";
            PrintCommandUsage(io.err, kBundlesArgs);
            return kExitUsage;
        } else {
            folder = a;
        }
    }
    if (folder.isEmpty()) {
        PrintCommandUsage(io.err, kBundlesArgs);
        return kExitUsage;
    }
    QList<BundleRow> rows;
    QString error;
    if (!ListBundles(folder, &rows, &error)) {
        io.err << "vemlo-analyse: " << error << '\n';
        return kExitFailed;
    }
    if (json) {
        QJsonArray list;
        for (const BundleRow &r : rows) {
            QJsonObject o{{QStringLiteral("file"), r.fileName}};
            if (!r.error.isEmpty()) {
                o.insert(QStringLiteral("error"), r.error);
            } else {
                QJsonArray spoken;
                for (qint64 ms : r.spokenMs)
                    spoken.append(ms < 0 ? QJsonValue() : QJsonValue(double(ms)));
                o.insert(QStringLiteral("student"), r.student);
                o.insert(QStringLiteral("class"), r.className);
                o.insert(QStringLiteral("date"), r.date.toString(Qt::ISODate));
                o.insert(QStringLiteral("variant"), r.variant);
                o.insert(QStringLiteral("spokenMs"), spoken);
                o.insert(QStringLiteral("readingHeardShare"),
                         r.readingHeardShare < 0 ? QJsonValue() : QJsonValue(r.readingHeardShare));
                o.insert(QStringLiteral("readingSpeechHeard"),
                         r.readingHeardShare < 0 ? QJsonValue() : QJsonValue(r.readingSpeechHeard));
            }
            list.append(o);
        }
        io.out << QJsonDocument(list).toJson(QJsonDocument::Indented);
        return kExitOk;
    }
    if (rows.isEmpty()) {
        io.out << "В папке нет архивов с ответами.\n";
        return kExitOk;
    }
    io.out << BundleTable(rows) << '\n' << BundleTableLegend();
    return kExitOk;
}
