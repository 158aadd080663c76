#pragma once
// Variant files (".vrf") and pack files (".vrfp").
//
// A variant file is Windows-1251 text read strictly by position; its pictures
// are embedded as Base64 of the UTF-8 form of the JPEG bytes taken as
// Windows-1251 characters. A pack file is a ZIP archive holding exactly one
// Deflate entry "<N>.vrf", where N is the first character of the pack name.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <array>
#include <stdexcept>

// Picture numbers k: 1 = task 2 picture, 2..4 = task 3 photos 1..3,
// 5..6 = task 4 photos 1..2. They name the scratch files "out<k>.jpg".
inline constexpr int kVariantPictureCount = 6;

// Upper bound for the variant file inside a pack; a bigger entry is refused
// before anything is written, so a crafted archive cannot fill the disk.
inline constexpr qint64 kMaxVariantFileSize = 32 * 1024 * 1024;

// One parsed variant. Plain value; belongs to whoever loaded it.
struct VariantContent {
    QString Task1Text;                    // task 1 wording
    QString ReadingText;                  // task 1 text to read aloud
    QString Task2Text;                    // task 2 wording
    std::array<QString, 5> Task2Questions; // key phrases of the five questions
    QString Task3Text;                    // task 3 wording
    std::array<QString, 5> Task3Items;    // task 3 plan items
    QString Task4Text;                    // task 4 wording
    std::array<QString, 5> Task4Items;    // task 4 plan items

    // Pictures by number k (index k-1): the JPEG bytes exactly as decoded and
    // the image loaded from them. An absent picture has empty bytes and a
    // null image.
    std::array<QByteArray, kVariantPictureCount> PictureData;
    std::array<QImage, kVariantPictureCount> Pictures;

    bool hasPicture(int k) const;          // k = 1..6
    const QImage &picture(int k) const;    // null image when absent or k out of range
    const QByteArray &pictureData(int k) const;

    const QImage &Task2Picture() const { return picture(1); }
    const QImage &Task3Photo(int i) const { return picture(1 + i); } // i = 1..3
    const QImage &Task4Photo(int i) const { return picture(4 + i); } // i = 1..2

    // Texts and picture bytes equal (images follow from the bytes).
    bool operator==(const VariantContent &other) const;
};

// Every failure of reading or writing variants and packs. what() is English
// (for tools and logs); userMessage() is the Russian text for message boxes.
class VariantError : public std::runtime_error {
public:
    enum class Kind {
        PackMissing,      // the pack file does not exist
        PackUnreadable,   // not a ZIP archive / cannot be opened
        EntryMissing,     // the pack holds no entry of the expected name
        TooLarge,         // the variant entry exceeds kMaxVariantFileSize
        VariantMissing,   // no variant file to read
        Truncated,        // the file ends before a block is complete
        BadPicture,       // a decoded picture is not a JPEG image
        BadContent,       // a record that cannot be written as a variant file
        Io                // a file could not be written/read/removed
    };
    VariantError(Kind kind, const QString &englishMessage, const QString &russianMessage,
                 int line = 0);
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }
    QString userMessage() const { return m_user; }
    int line() const { return m_line; } // 1-based line of the variant file, 0 if none

private:
    Kind m_kind;
    QString m_user;
    int m_line;
};

// Extracts the variant file of packFile into scratchDir (created if missing),
// parses it, decodes every picture through "out<k>.jpg" in scratchDir and
// deletes every file it wrote, on success and on failure alike. Only the entry
// "<first character of the pack name>.vrf" is extracted. Throws VariantError.
VariantContent LoadVariant(const QString &packFile, const QString &scratchDir);

// Parses the bytes of a variant file. Pictures go through "out<k>.jpg" in
// scratchDir when it is given, else are decoded in memory. Throws VariantError.
VariantContent ParseVariant(const QByteArray &vrfBytes, const QString &scratchDir = QString());

// A remark on a readable but suspicious line (for the authoring tool).
struct VariantNote {
    int line = 0;
    QString text;
};

struct ParseOptions {
    // Pictures go through scratchDir + "out<k>.jpg" (written, loaded,
    // deleted) when set; otherwise they are decoded in memory.
    QString scratchDir;          // empty: pictures are decoded in memory
    bool loadImages = true;      // false: keep the bytes, skip the JPEG check
    QList<VariantNote> *notes = nullptr;
};
VariantContent ParseVariant(const QByteArray &vrfBytes, const ParseOptions &options);

// Reads the variant entry "<first character of the pack name>.vrf" of a pack
// into memory (at most kMaxVariantFileSize bytes); nothing is written to disk.
// Throws VariantError (PackMissing, PackUnreadable, EntryMissing, TooLarge).
QByteArray ReadVariantEntry(const QString &packFile);

// Creates or overwrites packFile with variantFile as its only entry (folder
// part dropped, Deflate level 9). The archive is written to a temporary name
// and renamed, so a failure never leaves a half-written pack. Throws VariantError.
void PackVariantFile(const QString &variantFile, const QString &packFile);

// Decodes the joined Base64 text of one picture block and writes the bytes to
// scratchDir + "out<k>.jpg", replacing an older file. False when k is out of
// range or the file cannot be written.
bool DecodeBase64(const QString &joinedText, int k, const QString &scratchDir);

// The picture chain without files: Base64 text -> JPEG bytes, and back.
QByteArray DecodePictureText(const QByteArray &joinedText);
QByteArray EncodePictureText(const QByteArray &jpegBytes); // one line, no breaks

// Writes a record as a variant file (Windows-1251, CR LF, Base64 lines of 76).
// Throws VariantError (BadContent) for texts that cannot survive the format:
// a line break inside a text, a text equal to its terminator, characters
// outside Windows-1251. SaveVariant replaces vrfPath in one step.
QByteArray SerializeVariant(const VariantContent &content);
void SaveVariant(const VariantContent &content, const QString &vrfPath);
