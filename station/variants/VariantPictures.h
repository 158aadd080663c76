#pragma once
// Decoding the JPEG pictures of a variant: each picture on its own worker of
// Qt's global thread pool, scaled down while it is decoded to the largest
// size it is shown at, so no full-size copy is ever kept.

#include "VariantFormat.h"

#include <QFuture>
#include <QImage>
#include <QSize>

#include <array>

// Decodes one picture. When box is valid and the picture is larger, it comes
// out scaled down (aspect kept) to fit the box; libjpeg then decodes at a
// reduced scale, which is also faster. A null image when the bytes are not a
// readable JPEG.
QImage DecodeVariantPicture(const QByteArray &jpeg, const QSize &box = QSize());

using PictureBoxes = std::array<QSize, kVariantPictureCount>; // by k-1; invalid: full size

// The pictures of one variant, decoding in the background from the moment
// the object is made. The input is shared into the jobs and each job lets
// go of its picture as soon as it has read it. Every call that reads a
// result waits for the decoding.
class VariantPictureDecoding {
public:
    enum class From {
        Jpeg,       // the pictures' JPEG bytes (VariantContent::PictureData)
        PictureText, // their Base64 text as ParseOptions::pictureTexts leaves it
        // the same, in memory that nothing but its job reads from now on (the
        // pieces of a variant file that is otherwise done with): each picture
        // is decoded over its own text, so no copy of its JPEG bytes is made
        PictureTextInPlace
    };
    VariantPictureDecoding(const std::array<QByteArray, kVariantPictureCount> &pictures,
                           const PictureBoxes &boxes = {}, From from = From::Jpeg);
    ~VariantPictureDecoding(); // waits: a job never outlives its results

    bool isFinished() const { return m_future.isFinished(); }
    void waitForFinished() { m_future.waitForFinished(); }
    QFuture<QImage> future() const { return m_future; } // one result per k-1

    QImage picture(int k);  // k = 1..6; null when absent or broken
    int firstBroken();      // the smallest k present but not decodable; 0 when none
    // The reader's message for the first broken picture; empty when none.
    QString failureMessage();

private:
    std::array<bool, kVariantPictureCount> m_present{};
    QFuture<QImage> m_future;
};
