// The variant record, the failure of the format library, and the small
// pieces its units share.

#include "VariantFormat.h"
#include "VariantInternal.h"

#include <QFile>

// ---------------------------------------------------------------------------
// VariantContent

bool VariantContent::hasPicture(int k) const
{
    return k >= 1 && k <= kVariantPictureCount && !PictureData[k - 1].isEmpty();
}

const QImage &VariantContent::picture(int k) const
{
    static const QImage none;
    return (k >= 1 && k <= kVariantPictureCount) ? Pictures[k - 1] : none;
}

const QByteArray &VariantContent::pictureData(int k) const
{
    static const QByteArray none;
    return (k >= 1 && k <= kVariantPictureCount) ? PictureData[k - 1] : none;
}

bool VariantContent::operator==(const VariantContent &o) const
{
    return Task1Text == o.Task1Text && ReadingText == o.ReadingText && Task2Text == o.Task2Text
           && Task2Questions == o.Task2Questions && Task3Text == o.Task3Text && Task3Items == o.Task3Items
           && Task4Text == o.Task4Text && Task4Items == o.Task4Items && PictureData == o.PictureData
           && Format == o.Format && InterviewQuestions == o.InterviewQuestions
           && InterviewAudio == o.InterviewAudio;
}

VariantError::VariantError(Kind kind, const QString &en, const QString &ru, int line)
    : std::runtime_error(en.toStdString()), m_kind(kind), m_user(ru), m_line(line)
{}

namespace variantformat {

namespace {
const QString kUnreadable = QStringLiteral("Не удалось прочитать вариант: ");
} // namespace

void fail(Kind kind, const QString &en, const QString &ruDetail, int line)
{
    throw VariantError(kind, en, kUnreadable + ruDetail, line);
}

QString pictureFileName(int k)
{
    return QStringLiteral("out%1.jpg").arg(k);
}

const char *pictureTitle(int k)
{
    static const char *const titles[kVariantPictureCount] = {"task 2 picture", "task 3 photo 1",
                                                             "task 3 photo 2", "task 3 photo 3",
                                                             "task 4 photo 1", "task 4 photo 2"};
    return titles[k - 1];
}

bool writeFile(const QString &path, QByteArrayView bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = f.write(bytes.data(), bytes.size()) == bytes.size();
    f.close();
    if (!ok || f.error() != QFileDevice::NoError) {
        QFile::remove(path);
        return false;
    }
    return true;
}

QByteArrayView trimControl(QByteArrayView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.sliced(b, e - b);
}

} // namespace variantformat
