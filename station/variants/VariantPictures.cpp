#include "VariantPictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <memory>
#include <utility>

QImage DecodeVariantPicture(const QByteArray &jpeg, const QSize &box)
{
    if (jpeg.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    if (!full.isValid())
        return {};
    if (box.isValid() && (full.width() > box.width() || full.height() > box.height())) {
        const QSize scaled = full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(scaled);
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

namespace {

// Two pictures are decoded at a time. Each decoding holds the picture's
// bytes, the reduced image the JPEG decoder gives and the copy scaled to
// the shown size; with large pictures all six at once stood about 0.7 MB
// above the rest of the exam's peak. Two still finish long before the
// countdown does. The pool lives as long as the program (never destroyed,
// so no decoding waits on it at exit); idle threads end after 2 s.
QThreadPool *pictureDecoders()
{
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(2000);
        return p;
    }();
    return pool;
}

struct PictureJob {
    // Taken by the job when it starts: a picture text is a part of the whole
    // variant file, which stays allocated while any part of it lives, and
    // the job list itself lives until the last picture is decoded.
    std::shared_ptr<QByteArray> data;
    QSize box;
    VariantPictureDecoding::From from;
};

QImage runJob(const PictureJob &job)
{
    using From = VariantPictureDecoding::From;
    QByteArray data = std::exchange(*job.data, QByteArray());
    if (data.isEmpty())
        return {};
    if (job.from == From::PictureTextInPlace && data.data_ptr().d_ptr()) {
        // The bytes are this job's alone even though the variant file's
        // block they lie in is shared with the other pictures' texts:
        // written through as they are, never detached.
        char *own = data.data_ptr().data();
        const qsizetype size = DecodePictureTextInPlace(own, data.size());
        return DecodeVariantPicture(QByteArray::fromRawData(own, size), job.box);
    }
    if (job.from != From::Jpeg)
        data = DecodePictureText(data); // the text's part is let go here
    return DecodeVariantPicture(data, job.box);
}

} // namespace

VariantPictureDecoding::VariantPictureDecoding(const std::array<QByteArray, kVariantPictureCount> &pictures,
                                               const PictureBoxes &boxes, From from)
{
    QList<PictureJob> jobs;
    jobs.reserve(kVariantPictureCount);
    for (int i = 0; i < kVariantPictureCount; ++i) {
        m_present[size_t(i)] = !pictures[size_t(i)].isEmpty();
        jobs.append({std::make_shared<QByteArray>(pictures[size_t(i)]), boxes[size_t(i)], from});
    }
    m_future = QtConcurrent::mapped(pictureDecoders(), std::move(jobs), runJob);
}

VariantPictureDecoding::~VariantPictureDecoding()
{
    m_future.waitForFinished();
}

QImage VariantPictureDecoding::picture(int k)
{
    if (k < 1 || k > kVariantPictureCount)
        return {};
    m_future.waitForFinished();
    return m_future.resultAt(k - 1);
}

int VariantPictureDecoding::firstBroken()
{
    m_future.waitForFinished();
    for (int k = 1; k <= kVariantPictureCount; ++k)
        if (m_present[size_t(k - 1)] && m_future.resultAt(k - 1).isNull())
            return k;
    return 0;
}

QString VariantPictureDecoding::failureMessage()
{
    const int k = firstBroken();
    if (k == 0)
        return {};
    return QStringLiteral("Не удалось прочитать вариант: изображение %1 не является рисунком JPEG").arg(k);
}
