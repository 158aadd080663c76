#pragma once
// The keys the command's README documents, for checking printed JSON against.

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QString>

// The keys named in the first column of the README's table under `heading`.
inline QSet<QString> documentedKeys(const QString &heading)
{
    QFile f(QStringLiteral(VEMLO_TEST_SOURCE_DIR "/tools/analyse/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const int start = text.indexOf(QStringLiteral("## `%1`").arg(heading));
    const int end = text.indexOf(QStringLiteral("\n## "), start + 1);
    QSet<QString> keys;
    static const QRegularExpression row(QStringLiteral("^\\| `([A-Za-z0-9]+)` \\|"),
                                        QRegularExpression::MultilineOption);
    auto it = row.globalMatch(text.mid(start, end < 0 ? -1 : end - start));
    while (it.hasNext())
        keys.insert(it.next().captured(1));
    return keys;
}
