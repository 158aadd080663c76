#include "PackListEntries.h"

#include "IniFile.h"

#include <QDebug>
#include <QFileInfo>

namespace {
const QString kList = QStringLiteral("list");
const QString kSectionPrefix = QStringLiteral("VemloEGEVarPack");
constexpr int kMaxPackNumberDigits = 9;
} // namespace

QStringList ParsePackList(const QString &response)
{
    const QString open = QStringLiteral("<list>");
    const QString close = QStringLiteral(",</list>");
    const qsizetype start = response.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = response.indexOf(close);
    const qsizetype from = start + open.size();
    if (end < from)
        return {};
    QStringList packs;
    const QStringList items = response.mid(from, end - from).split(u',');
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        bool digits = item.size() <= kMaxPackNumberDigits;
        for (QChar c : item)
            digits = digits && c >= u'0' && c <= u'9';
        if (!digits) {
            qWarning("pack list: item ignored, not a pack number: %s", qPrintable(item.left(40)));
            continue;
        }
        packs.append(item);
    }
    return packs;
}

QString RelativePackFile(const QString &pack, int k)
{
    return QStringLiteral("Variants\\EGE\\Pack%1\\%2.vrfp").arg(pack).arg(k);
}

QString PackFolder(const QString &dataDir, const QString &pack)
{
    return dataDir + QStringLiteral("Variants/EGE/Pack") + pack + u'/';
}

QString PackFilePath(const QString &dataDir, const QString &pack, int k)
{
    return PackFolder(dataDir, pack) + QString::number(k) + QStringLiteral(".vrfp");
}

void RegisterPack(IniDocument &list, const QString &dataDir, const QString &pack, bool builtIn)
{
    const QString section = kSectionPrefix + pack;
    const QString listValue = QStringLiteral("Pack") + pack;
    if (builtIn) {
        list.writeString(kList, section, listValue);
        if (!QFileInfo::exists(PackFilePath(dataDir, pack, 0)))
            list.appendEmptyLine();
        list.writeString(section, QStringLiteral("Вариант 0"), RelativePackFile(pack, 0));
        return;
    }
    const QString none = QStringLiteral("\x01none");
    bool registered = list.readString(kList, section, none) == listValue;
    for (int k = 1; k <= 5 && registered; ++k)
        registered = list.readString(section, QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack), none)
                     == RelativePackFile(pack, k);
    if (registered)
        return;
    list.writeString(kList, section, listValue);
    list.appendEmptyLine();
    for (int k = 1; k <= 5; ++k)
        list.writeString(section, QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack),
                         RelativePackFile(pack, k));
}
