#include "VariantFormat.h"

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
        && Task2Questions == o.Task2Questions && Task3Text == o.Task3Text
        && Task3Items == o.Task3Items && Task4Text == o.Task4Text && Task4Items == o.Task4Items
        && PictureData == o.PictureData;
}

VariantError::VariantError(Kind kind, const QString &en, const QString &ru, int line)
    : std::runtime_error(en.toStdString()), m_kind(kind), m_user(ru), m_line(line)
{
}

VariantContent LoadVariant(const QString &, const QString &)
{
    throw VariantError(VariantError::Kind::VariantMissing, "not implemented", "не реализовано");
}
VariantContent ParseVariant(const QByteArray &, const QString &) { return {}; }
void PackVariantFile(const QString &, const QString &) {}
bool DecodeBase64(const QString &, int, const QString &) { return false; }
QByteArray DecodePictureText(const QByteArray &) { return {}; }
QByteArray EncodePictureText(const QByteArray &) { return {}; }
QByteArray SerializeVariant(const VariantContent &) { return {}; }
void SaveVariant(const VariantContent &, const QString &) {}
