#include "PackStore.h"
#include <QComboBox>
QString PackListPath(const QString &d) { return d + "Variants.ini"; }
QStringList ReadVariantNames(const QString &) { return {}; }
void SetListInComboBox(QComboBox *, QWidget *, const QString &) {}
void SetVariantList(QStringList &, const QString &) {}
QString FindVariantFile(const QString &, const QStringList &, const QString &) { return "none"; }
QString FindVariantSection(const QString &, const QString &) { return {}; }
QString PackFilePath(const QString &d, const QString &r) { return d + QString(r).replace('\\', '/'); }
bool CompactPackList(const QString &) { return true; }
