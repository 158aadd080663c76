#include "VariantFormat.h"
QString Cp1251ToUnicode(const QByteArray &b) { return QString::fromLatin1(b); }
QByteArray UnicodeToCp1251(const QString &t, bool *ok) { if (ok) *ok = true; return t.toLatin1(); }
