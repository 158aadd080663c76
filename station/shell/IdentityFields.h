#pragma once
// The three identity texts of the start page (surname, first name, class)
// judged as they are typed: how long they may be, when one counts as filled,
// and what the student is told about them before they become folder names
// of the answer records (Records.h).

#include <QString>

// Longest texts the fields take, in UTF-16 code units (QLineEdit's
// maxLength). A code unit is at most 3 bytes of UTF-8, so the student
// folder "<surname> <first name> (9999)" stays within 3 * (40 + 40) + 8 =
// 248 bytes and the class folder within 60, under the 255 bytes a file name
// may have; the whole part below the data folder, with the date folder and
// the longest file of an attempt, stays under 420 bytes.
inline constexpr int kSurnameMaxLength = 40;
inline constexpr int kFirstNameMaxLength = 40;
inline constexpr int kClassMaxLength = 20;

// A text counts as filled when it is not blank and something of it is left
// for its folder name (CleanFolderName).
bool IdentityTextFilled(const QString &text);

// What the folder name made of this text leaves out, as a short Russian line
// for beside its field; empty when nothing a student would miss is dropped
// (leading and trailing spaces are not mentioned).
QString IdentityDroppedNote(const QString &text);

// Why "Далее >>" of the start page is disabled, as a Russian line; empty
// when the three texts are filled and the variant list has an entry.
QString NextButtonHint(const QString &surname, const QString &firstName, const QString &className,
                       int variantCount);
