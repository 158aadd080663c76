#pragma once
// Saving one attempt for the teacher from the window: the student picks the
// file (the default name is the bundle's own), the bundle is written, and a
// failure is told in a box. Used by the finish page and by the records
// command of the start page.

#include <QString>

class AttemptKeeping;
class QWidget;
class StationDialogs;

// Asks where to save the attempt of recordFolder and saves it there. The
// path saved to, or an empty string when the student cancelled or saving
// failed (the reason was shown).
QString SaveAttemptBundle(QWidget *parent, const QString &recordFolder, StationDialogs &dialogs,
                          AttemptKeeping &attempts);

// Lets the student pick an attempt's folder below recordsRoot, then saves it
// as above. A folder without answers is told and nothing is saved.
QString SaveChosenAttemptBundle(QWidget *parent, const QString &recordsRoot, StationDialogs &dialogs,
                                AttemptKeeping &attempts);

inline constexpr const char *kBundleCaption = "Сохранение ответов для учителя";
