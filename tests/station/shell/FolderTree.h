#pragma once
// Everything under a folder, as sorted relative paths: what a test compares
// before and after an operation that must leave the folder as it was.

#include <QDir>
#include <QDirIterator>
#include <QStringList>

inline QStringList FolderTree(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}
