#pragma once
// An INI file on disk: read whole into memory, and replaced whole.

#include "IniLines.h"

#include <QString>

#include <functional>
#include <optional>

// An INI file larger than this is not a settings file; reads give defaults
// and writes leave it alone.
constexpr qint64 kMaxIniBytes = 16 * 1024 * 1024;

// Reads and splits the file. Missing, unreadable or oversized files give
// nullopt; garbage inside a file is just lines that match nothing. A file
// that starts with a UTF-8 byte-order mark is UTF-8 (the mark is left out).
std::optional<IniData> LoadIniFile(const QString &path);
// Replaces the file atomically (temporary file, synced, renamed over the old
// one), the byte-order mark in front of UTF-8 text; beforeRename, when set,
// runs once the temporary file is durable, just before the rename, and its
// false keeps the old file. False when the file stays as it was.
bool SaveIniFile(const QString &path, const IniData &ini, const std::function<bool()> &beforeRename);
