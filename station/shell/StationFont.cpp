#include "StationFont.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

namespace {
const QString kTahoma = QStringLiteral("Tahoma");

QString wineFontFile(const QStringList &dataDirs, const QString &file)
{
    for (const QString &dir : dataDirs) {
        const QString path = dir + QStringLiteral("/wine/fonts/") + file;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}
} // namespace

QStringList WineTahomaFiles()
{
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // as StationFontFamily() takes them: the bold face only beside the regular one
    const QString regular = wineFontFile(dataDirs, QStringLiteral("tahoma.ttf"));
    if (regular.isEmpty())
        return {};
    QStringList files{regular};
    const QString bold = wineFontFile(dataDirs, QStringLiteral("tahomabd.ttf"));
    if (!bold.isEmpty())
        files << bold;
    return files;
}

QString ChooseStationFont(const QStringList &systemFamilies, const QStringList &dataDirs,
                          const QString &fontconfigMatch)
{
    for (const QString &f : systemFamilies)
        if (f.compare(kTahoma, Qt::CaseInsensitive) == 0)
            return f;
    const QString wine = wineFontFile(dataDirs, QStringLiteral("tahoma.ttf"));
    if (!wine.isEmpty())
        return wine; // a file: loaded by the caller
    return fontconfigMatch.isEmpty() ? QStringLiteral("DejaVu Sans") : fontconfigMatch;
}

QString StationFontFamily()
{
    static QString family;
    if (!family.isEmpty())
        return family;
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    QFont probe(kTahoma);
    probe.setStyleHint(QFont::SansSerif);
    const QStringList families = QFontDatabase::families();
    // fontconfig's match loads a face of its own: asked for only when
    // neither Tahoma is there
    const bool tahoma = families.contains(kTahoma, Qt::CaseInsensitive)
        || !wineFontFile(dataDirs, QStringLiteral("tahoma.ttf")).isEmpty();
    const QString choice = ChooseStationFont(families, dataDirs, tahoma ? QString() : QFontInfo(probe).family());
    if (!choice.startsWith(u'/')) {
        family = choice;
        return family;
    }
    const int id = QFontDatabase::addApplicationFont(choice);
    const QStringList fams = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (fams.isEmpty()) {
        family = QFontInfo(probe).family();
        return family;
    }
    const QString bold = wineFontFile(dataDirs, QStringLiteral("tahomabd.ttf"));
    if (!bold.isEmpty())
        QFontDatabase::addApplicationFont(bold);
    family = fams.constFirst();
    return family;
}

void AddWineTahomaToFontconfig(const QStringList &files)
{
    if (files.isEmpty())
        return;
    FcPattern *tahoma = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Tahoma", nullptr);
    FcObjectSet *family = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *found = tahoma && family ? FcFontList(nullptr, tahoma, family) : nullptr;
    const bool installed = found && found->nfont > 0;
    if (found)
        FcFontSetDestroy(found);
    if (family)
        FcObjectSetDestroy(family);
    if (tahoma)
        FcPatternDestroy(tahoma);
    if (installed)
        return;
    for (const QString &file : files)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(QFile::encodeName(file).constData()));
}
