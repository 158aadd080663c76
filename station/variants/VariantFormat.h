#pragma once
// Variant files (".vrf") and pack files (".vrfp").
//
// A variant file is Windows-1251 text read strictly by position; its pictures
// are embedded as Base64 of the UTF-8 form of the JPEG bytes taken as
// Windows-1251 characters. A pack file is a ZIP archive holding exactly one
// Deflate entry "<N>.vrf", where N is the first character of the pack name.

#include <QByteArray>
#include <QByteArrayView>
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

// Which exam a variant trains. A classic file carries no marker; a file of
// any later format begins with the line kVariantFormatMarker + its number.
enum class ExamFormat { Classic = 1, Y2022 = 2 };

inline constexpr char kVariantFormatMarker[] = "VemloEGE variant format ";

// Interview question audio (2022 task 3): a WAV file, PCM 16-bit mono
// 44100 Hz, at most kMaxInterviewAudioSeconds of sound.
inline constexpr int kInterviewAudioRate = 44100;
inline constexpr int kMaxInterviewAudioSeconds = 30;
inline constexpr qint64 kMaxInterviewAudioSize =
    qint64(kMaxInterviewAudioSeconds) * kInterviewAudioRate * 2 + 4096; // samples + headers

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

    // 2022 format: Task1Text/ReadingText are task 1; Task2Text asks four
    // direct questions about the advertisement (picture 1), Task2Questions
    // 0..3 are the four key points; Task3Text is the interview wording;
    // Task4Text is the project, Task4Items 0..3 its plan, pictures 5 and 6
    // its photos. Pictures 2..4, Task3Items and index 4 of Task2Questions
    // and Task4Items stay empty.
    ExamFormat Format = ExamFormat::Classic;
    std::array<QString, 5> InterviewQuestions;      // 2022 task 3: the five interview questions (text)
    std::array<QByteArray, 5> InterviewAudio;       // 2022 task 3: each question as a WAV file (PCM 16-bit mono 44100 Hz), may be empty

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

    // Format, texts, picture and audio bytes equal (images follow from the bytes).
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
        Malformed,        // a line of a marked-format file is not what its place needs
        UnknownFormat,    // a format marker this program does not know
        BadAudio,         // interview audio that is not a WAV file of the required form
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

// Inflates the variant file of packFile into memory and parses it; the
// pictures are decoded in memory, all at once on worker threads. Only the
// entry "<first character of the pack name>.vrf" is read. scratchDir is
// created if missing and loses the variant and picture files ("<N>.vrf",
// "out<k>.jpg") an older run may have left; nothing is written there.
// The second form parses with the given options (their scratchDir is not
// used): loadImages false keeps the picture bytes only, pictureTexts leaves
// the pictures undecoded for a caller that decodes them elsewhere. Throws
// VariantError.
struct ParseOptions;
VariantContent LoadVariant(const QString &packFile, const QString &scratchDir);
VariantContent LoadVariant(const QString &packFile, const QString &scratchDir, const ParseOptions &options);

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
    // When set, each present picture is left here as its Base64 text (lines
    // joined, for DecodePictureText), by number k at index k-1, and the
    // content's PictureData and Pictures stay empty: the decoding is the
    // caller's (see VariantPictureDecoding).
    std::array<QByteArray, kVariantPictureCount> *pictureTexts = nullptr;
};
VariantContent ParseVariant(const QByteArray &vrfBytes, const ParseOptions &options);

// Reads the variant entry "<first character of the pack name>.vrf" of a pack
// into memory (at most kMaxVariantFileSize bytes); nothing is written to disk.
// Throws VariantError (PackMissing, PackUnreadable, EntryMissing, TooLarge).
QByteArray ReadVariantEntry(const QString &packFile);

// Creates or overwrites packFile with variantFile as its only entry (folder
// part dropped, Deflate level 1). The archive is written to a temporary name
// and renamed, so a failure never leaves a half-written pack. Throws VariantError.
void PackVariantFile(const QString &variantFile, const QString &packFile);
// The same from bytes in memory: packFile gets one entry entryName holding
// variant. Nothing but the pack is written. Throws VariantError.
void PackVariantBytes(const QByteArray &variant, const QString &entryName, const QString &packFile);

// PackVariantBytes in two steps, so that the compression can run beside
// other work on the same bytes (the download check): DeflateVariantBytes
// compresses into memory (raw Deflate, level 1, with the size and CRC an
// entry needs) and writes nothing; WritePackEntry writes the archive around
// it, under a temporary name, renamed into place. Both throw VariantError.
struct DeflatedEntry {
    QByteArray data;    // raw Deflate stream
    qint64 size = 0;    // bytes before compression
    quint32 crc = 0;    // CRC-32 of those bytes
};
DeflatedEntry DeflateVariantBytes(const QByteArray &variant);
void WritePackEntry(DeflatedEntry entry, const QString &entryName, const QString &packFile);
// The archive WritePackEntry would write, as bytes in memory, for a caller
// that writes the file itself. Throws VariantError.
QByteArray PackEntryArchive(DeflatedEntry entry, const QString &entryName);

// Decodes the joined Base64 text of one picture block and writes the bytes to
// scratchDir + "out<k>.jpg", replacing an older file. False when k is out of
// range or the file cannot be written.
bool DecodeBase64(const QString &joinedText, int k, const QString &scratchDir);

// Standard Base64 alphabet; every other character (line breaks, spaces,
// "=") is skipped, and trailing bits that do not fill a byte are dropped.
// out must hold text.size() * 3 / 4 + 3 bytes; returns the bytes written.
qsizetype DecodeBase64Loose(QByteArrayView text, char *out);

// The picture chain without files: Base64 text -> JPEG bytes, and back.
QByteArray DecodePictureText(const QByteArray &joinedText);
QByteArray EncodePictureText(const QByteArray &jpegBytes); // one line, no breaks
// DecodePictureText over the text's own bytes: the JPEG bytes are written
// from text on and their count returned; the rest of the text is left
// undefined. For a text nothing else reads, so that no second buffer is needed.
qsizetype DecodePictureTextInPlace(char *text, qsizetype size);

// Writes a record as a variant file (Windows-1251, CR LF, Base64 lines of 76).
// Throws VariantError (BadContent) for texts that cannot survive the format:
// a line break inside a text, a text equal to its terminator, characters
// outside Windows-1251. SaveVariant replaces vrfPath in one step.
// A 2022 record must leave the fields that format lacks empty, and its audio
// must pass InterviewAudioProblem.
QByteArray SerializeVariant(const VariantContent &content);
void SaveVariant(const VariantContent &content, const QString &vrfPath);

// Why wav cannot serve as interview question audio (not RIFF/WAVE, not PCM
// 16-bit mono 44100 Hz, no sound data, over kMaxInterviewAudioSize); empty
// when it can. Empty bytes (no audio) are fine.
QString InterviewAudioProblem(const QByteArray &wav);

// Milliseconds of sound in a WAV file that passes InterviewAudioProblem.
qint64 InterviewAudioMs(const QByteArray &wav);
