#pragma once
// The separator rules for folder and file paths. Folders are kept with "/";
// paths stored in the settings and pack list files may carry "\" (the form
// they are written in) and are read with "/". Texts shown to the user go
// through QDir::toNativeSeparators where they are shown, not here.

#include <QString>

// dir with one "/" at its end: appended when missing; "" stays "".
QString WithTrailingSlash(const QString &dir);

// dir without the "/" at its end (every one of a run); the root "/" stays.
QString WithoutTrailingSlash(const QString &dir);

// path with every "\" turned into "/" (a stored relative or absolute path).
QString WithForwardSlashes(const QString &path);
