#include "TeacherBundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 MaxSummaryBytes = 1 << 20;

QString zipErrorText(zip_error_t *ze, int *sysErrno)
{
    if (sysErrno)
        *sysErrno = zip_error_system_type(ze) == ZIP_ET_SYS ? zip_error_code_system(ze) : 0;
    return QString::fromLocal8Bit(zip_error_strerror(ze));
}

QString noSpaceMessage(const QString &folder)
{
    return QStringLiteral("Недостаточно места на диске в папке «%1». Освободите место или выберите "
                          "другую папку.")
        .arg(QDir::toNativeSeparators(folder));
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

bool SaveTeacherBundle(const QString &recordFolder, const QString &zipPath, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(zipPath);
    const QString targetDir = target.absolutePath();
    const QFileInfo dirInfo(targetDir);
    if (!dirInfo.exists() || !dirInfo.isDir())
        return fail(QStringLiteral("Папка «%1» не найдена. Проверьте, что флешка или сетевая папка "
                                   "подключена, и выберите папку снова.")
                        .arg(QDir::toNativeSeparators(targetDir)));
    if (!dirInfo.isWritable())
        return fail(QStringLiteral("Нет прав на запись в папку «%1». Выберите другую папку.")
                        .arg(QDir::toNativeSeparators(targetDir)));
    if (target.isDir())
        return fail(QStringLiteral("«%1» — это папка. Укажите имя файла.")
                        .arg(QDir::toNativeSeparators(zipPath)));

    const QDir records(recordFolder);
    QStringList answers;
    qint64 bytesNeeded = 0;
    for (int n = 1; n <= kAnswerCount; ++n) {
        const QString name = QStringLiteral("Answer%1.wav").arg(n);
        const QFileInfo fi(records.filePath(name));
        if (fi.isFile()) {
            answers << name;
            bytesNeeded += fi.size();
        }
    }
    if (answers.isEmpty())
        return fail(QStringLiteral("В папке «%1» нет записей ответов.")
                        .arg(QDir::toNativeSeparators(recordFolder)));

    // The summary goes in as stored in the folder; a folder without one gets
    // a summary made now (and the folder keeps no copy of it).
    QByteArray summaryJson, summaryText;
    {
        QFile jf(records.filePath(QString::fromLatin1(kSummaryJsonName)));
        QFile tf(records.filePath(QString::fromLatin1(kSummaryTextName)));
        if (jf.open(QIODevice::ReadOnly) && jf.size() <= MaxSummaryBytes
            && SummaryFromJson(jf.peek(MaxSummaryBytes))) {
            summaryJson = jf.readAll();
            if (tf.open(QIODevice::ReadOnly) && tf.size() <= MaxSummaryBytes)
                summaryText = tf.readAll();
            else
                summaryText = SummaryToText(*SummaryFromJson(summaryJson)).toUtf8();
        } else {
            const AttemptSummary s = SummaryForFolder(recordFolder);
            summaryJson = QJsonDocument(SummaryToJson(s)).toJson(QJsonDocument::Indented);
            summaryText = SummaryToText(s).toUtf8();
        }
    }
    bytesNeeded += summaryJson.size() + summaryText.size() + 64 * 1024;
    const QStorageInfo storage(targetDir);
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < bytesNeeded)
        return fail(noSpaceMessage(targetDir)
                    + QStringLiteral(" Нужно %1 МБ, свободно %2 МБ.")
                          .arg(megabytes(bytesNeeded), megabytes(storage.bytesAvailable())));

    const QString tmpPath = QDir(targetDir).filePath(
        QStringLiteral(".%1.%2.part").arg(target.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    const QByteArray tmpNative = QFile::encodeName(tmpPath);

    int zerr = 0;
    zip_t *za = zip_open(tmpNative.constData(), ZIP_CREATE | ZIP_EXCL, &zerr);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, zerr);
        int sys = 0;
        const QString why = zipErrorText(&ze, &sys);
        zip_error_fini(&ze);
        return fail(QStringLiteral("Не удалось создать файл в папке «%1»: %2")
                        .arg(QDir::toNativeSeparators(targetDir), why));
    }
    auto abandon = [&](const QString &why) {
        zip_discard(za);
        QFile::remove(tmpPath);
        return fail(why);
    };
    auto addBytes = [&](const char *name, const QByteArray &bytes) {
        // The buffer must outlive the archive: libzip reads it at close.
        zip_source_t *src = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!src)
            return false;
        const zip_int64_t idx = zip_file_add(za, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            return false;
        }
        return zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6) == 0;
    };
    for (const QString &name : answers) {
        const QByteArray native = QFile::encodeName(records.filePath(name));
        zip_source_t *src = zip_source_file(za, native.constData(), 0, -1);
        if (!src)
            return abandon(QStringLiteral("Не удалось прочитать %1: %2")
                               .arg(name, QString::fromLocal8Bit(zip_strerror(za))));
        const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            return abandon(QStringLiteral("Не удалось добавить %1: %2")
                               .arg(name, QString::fromLocal8Bit(zip_strerror(za))));
        }
        // Sound barely shrinks under Deflate; storing keeps saving quick.
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
    }
    if (!addBytes(kSummaryJsonName, summaryJson) || !addBytes(kSummaryTextName, summaryText))
        return abandon(QStringLiteral("Не удалось добавить итоги: %1")
                           .arg(QString::fromLocal8Bit(zip_strerror(za))));

    if (zip_close(za) != 0) {
        int sys = 0;
        const QString why = zipErrorText(zip_get_error(za), &sys);
        zip_discard(za);
        QFile::remove(tmpPath);
        if (sys == ENOSPC || sys == EDQUOT)
            return fail(noSpaceMessage(targetDir));
        return fail(QStringLiteral("Не удалось записать архив в папку «%1»: %2")
                        .arg(QDir::toNativeSeparators(targetDir), why));
    }
    QFile::setPermissions(tmpPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                       | QFile::ReadOther);
    if (std::rename(tmpNative.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int e = errno;
        QFile::remove(tmpPath);
        if (e == ENOSPC || e == EDQUOT)
            return fail(noSpaceMessage(targetDir));
        return fail(QStringLiteral("Не удалось сохранить «%1»: %2")
                        .arg(QDir::toNativeSeparators(zipPath), QString::fromLocal8Bit(std::strerror(e))));
    }
    return true;
}

namespace {
BundleRow readBundle(const QString &path)
{
    BundleRow row;
    row.fileName = QFileInfo(path).fileName();
    int zerr = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &zerr);
    if (!za) {
        row.error = QStringLiteral("не ZIP-архив или не читается");
        return row;
    }
    QByteArray json;
    const zip_int64_t idx = zip_name_locate(za, kSummaryJsonName, 0);
    zip_stat_t st;
    zip_stat_init(&st);
    if (idx < 0 || zip_stat_index(za, zip_uint64_t(idx), 0, &st) != 0) {
        row.error = QStringLiteral("нет файла итогов");
    } else if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(MaxSummaryBytes)) {
        row.error = QStringLiteral("файл итогов слишком велик");
    } else if (zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(idx), 0)) {
        json.resize(qsizetype(st.size));
        const zip_int64_t n = zip_fread(zf, json.data(), st.size);
        zip_fclose(zf);
        if (n != zip_int64_t(st.size))
            row.error = QStringLiteral("файл итогов повреждён");
    } else {
        row.error = QStringLiteral("файл итогов не читается");
    }
    zip_discard(za);
    if (!row.error.isEmpty())
        return row;
    const auto s = SummaryFromJson(json);
    if (!s) {
        row.error = QStringLiteral("файл итогов повреждён");
        return row;
    }
    row.student = s->studentName();
    row.className = s->className;
    row.date = s->date;
    row.variant = s->variantName;
    for (const AnswerSummary &a : s->answers) {
        row.spokenMs << (a.recorded ? a.figures.spokenMs : -1);
        row.warned << (a.recorded && (a.figures.silent || a.figures.clipped));
        if (a.number == 1)
            row.readingSpeechHeard = a.recorded && !a.figures.noSpeech();
    }
    for (const SummarySection &sec : s->sections)
        if (sec.key == QLatin1String("reading")
            && sec.json.value(QStringLiteral("status")).toString() == QLatin1String("ok")) {
            row.readingHeardShare = sec.json.value(QStringLiteral("heardShare")).toDouble(-1);
            // the check's own measure of the recording, where it gives one
            const QJsonValue speech = sec.json.value(QStringLiteral("speechHeard"));
            if (speech.isBool())
                row.readingSpeechHeard = speech.toBool();
        }
    return row;
}

// Share of the task 1 text heard read aloud, or why there is none.
QString readingCell(const BundleRow &r)
{
    if (r.readingHeardShare < 0)
        return QStringLiteral("—");
    if (r.readingHeardShare <= 0)
        return ReadingNoneHeardRu(r.readingSpeechHeard);
    const int percent = qRound(r.readingHeardShare * 100.0);
    return percent > 0 ? QStringLiteral("%1 %").arg(percent) : QStringLiteral("<1 %");
}

int displayWidth(const QString &s)
{
    return int(s.size()); // the table holds letters of one cell width each
}
} // namespace

bool ListBundles(const QString &folder, QList<BundleRow> *rows, QString *error)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("Папка «%1» не найдена.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.zip"), QStringLiteral("*.ZIP")},
                                                  QDir::Files | QDir::Readable, QDir::Name);
    rows->clear();
    for (const QFileInfo &fi : files)
        rows->append(readBundle(fi.absoluteFilePath()));
    return true;
}

QString BundleTable(const QList<BundleRow> &rows)
{
    QList<QStringList> table;
    table << QStringList{QStringLiteral("Ученик"), QStringLiteral("Класс"), QStringLiteral("Дата"),
                         QStringLiteral("Вариант"), QStringLiteral("Ответ 1"), QStringLiteral("Ответ 2"),
                         QStringLiteral("Ответ 3"), QStringLiteral("Ответ 4"), QStringLiteral("Чтение"),
                         QStringLiteral("Файл")};
    for (const BundleRow &r : rows) {
        QStringList cells;
        if (!r.error.isEmpty()) {
            cells << QStringLiteral("(%1)").arg(r.error) << QString() << QString() << QString()
                  << QString() << QString() << QString() << QString() << QString() << r.fileName;
        } else {
            cells << r.student << r.className << r.date.toString(QStringLiteral("dd.MM.yyyy")) << r.variant;
            for (int n = 0; n < kAnswerCount; ++n) {
                const qint64 ms = n < r.spokenMs.size() ? r.spokenMs[n] : -1;
                QString cell = ms < 0 ? QStringLiteral("—") : MinSec(ms);
                if (n < r.warned.size() && r.warned[n])
                    cell += QLatin1Char('!');
                cells << cell;
            }
            cells << readingCell(r) << r.fileName;
        }
        table << cells;
    }
    QList<int> widths(table.front().size(), 0);
    for (const QStringList &row : table)
        for (int c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], displayWidth(row[c]));
    QString out;
    for (const QStringList &row : table) {
        QString line;
        for (int c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line += QString(widths[c] - displayWidth(row[c]) + 2, QLatin1Char(' '));
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString BundleTableLegend()
{
    return QStringLiteral("Ответ 1–4: время речи в ответе; «!» — ответ почти не слышен или записан с "
                          "перегрузкой; «—» — записи нет.\n"
                          "Чтение: доля слов текста задания 1, услышанных при чтении вслух; «не слышно» — в "
                          "записи нет речи; «не распознано» — звук есть, но слов текста в нём не услышано; "
                          "«—» — чтение не проверялось.\n");
}

bool ExtractBundleFile(const QString &zipPath, const QString &name, const QString &targetPath, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    int zerr = 0;
    zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &zerr);
    if (!za)
        return fail(QStringLiteral("не ZIP-архив или не читается"));
    const zip_int64_t idx = zip_name_locate(za, name.toUtf8().constData(), 0);
    zip_file_t *zf = idx < 0 ? nullptr : zip_fopen_index(za, zip_uint64_t(idx), 0);
    if (!zf) {
        zip_discard(za);
        return fail(QStringLiteral("в архиве нет файла %1").arg(name));
    }
    QFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        zip_fclose(zf);
        zip_discard(za);
        return fail(QStringLiteral("не удалось записать %1: %2").arg(targetPath, out.errorString()));
    }
    QByteArray buf(1 << 16, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf.data(), zip_uint64_t(buf.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (out.write(buf.constData(), n) != n) {
            ok = false;
            break;
        }
    }
    zip_fclose(zf);
    zip_discard(za);
    out.close();
    if (!ok || out.error() != QFileDevice::NoError) {
        out.remove();
        return fail(QStringLiteral("файл %1 в архиве повреждён").arg(name));
    }
    return true;
}
