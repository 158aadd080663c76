#include "PathRules.h"

QString WithTrailingSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(u'/'))
        return dir;
    return dir + u'/';
}

QString WithoutTrailingSlash(const QString &dir)
{
    qsizetype end = dir.size();
    while (end > 1 && dir.at(end - 1) == u'/')
        --end;
    return dir.left(end);
}

QString WithForwardSlashes(const QString &path)
{
    return QString(path).replace(u'\\', u'/');
}
