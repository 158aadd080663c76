#include "StationVariants.h"

#include "Main.h"
#include "PackStore.h"
#include "VariantFormat.h"
#include "VariantPictures.h"
#include "ViewerForm.h"

#include <QFileInfo>
#include <QFutureWatcher>

#include <array>
#include <memory>
#include <stdexcept>

namespace {

// The pictures of the variant being started, decoding on worker threads
// while the student watches the countdown, each to the size it is shown at.
class DecodingPictures final : public PendingPictures {
public:
    DecodingPictures(const std::array<QByteArray, kVariantPictureCount> &texts, const PictureBoxes &boxes)
        : m_decoding(texts, boxes, VariantPictureDecoding::From::PictureTextInPlace)
    {}

    void whenDone(QObject *receiver, std::function<void()> done) override
    {
        auto *watcher = new QFutureWatcher<QImage>(receiver);
        QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done] {
            watcher->deleteLater();
            done();
        });
        watcher->setFuture(m_decoding.future());
    }
    void wait() override { m_decoding.waitForFinished(); }
    QImage picture(int k) override { return m_decoding.picture(k); }
    QString failure() override { return m_decoding.failureMessage(); }

private:
    VariantPictureDecoding m_decoding;
};

ExamVariant ToExamVariant(const VariantContent &c)
{
    ExamVariant v;
    v.Task1Text = c.Task1Text;
    v.ReadingText = c.ReadingText;
    v.Task2Text = c.Task2Text;
    v.Task3Text = c.Task3Text;
    v.Task4Text = c.Task4Text;
    for (int i = 0; i < 5; ++i) {
        v.Task2Questions << c.Task2Questions[i];
        v.Task3Items << c.Task3Items[i];
        v.Task4Items << c.Task4Items[i];
    }
    v.Task2Picture = c.Task2Picture();
    for (int i = 0; i < 3; ++i)
        v.Task3Photos[i] = c.Task3Photo(i + 1);
    for (int i = 0; i < 2; ++i)
        v.Task4Photos[i] = c.Task4Photo(i + 1);
    v.Format = int(c.Format);
    for (int i = 0; i < 5; ++i) {
        v.InterviewQuestions << c.InterviewQuestions[i];
        v.InterviewAudio << c.InterviewAudio[i];
    }
    return v;
}

// The exam format of a pack's variant from its first line alone: a classic
// file carries no marker. 0 when the pack cannot be read.
int PackExamFormat(const QString &packFile)
{
    try {
        const QByteArray bytes = ReadVariantEntry(packFile);
        const qsizetype eol = bytes.indexOf('\n');
        const QByteArray first = bytes.left(eol < 0 ? bytes.size() : eol).trimmed();
        const QByteArray marker(kVariantFormatMarker);
        if (!first.startsWith(marker))
            return int(ExamFormat::Classic);
        bool ok = false;
        const int n = first.mid(marker.size()).trimmed().toInt(&ok);
        return ok ? n : 0;
    } catch (const VariantError &) {
        return 0;
    }
}

} // namespace

StationVariants::StationVariants(MainWindow &window) : m_window(window)
{}

std::optional<QString> StationVariants::findVariantFile(const QString &variantName)
{
    return FindVariantFile(variantName, m_packs, m_window.dataDir());
}

int StationVariants::variantFormat(const QString &variantName)
{
    const std::optional<QString> rel = FindVariantFile(variantName, m_packs, m_window.dataDir());
    if (!rel || rel->isEmpty())
        return 0;
    return PackExamFormat(PackFilePath(m_window.dataDir(), *rel));
}

ExamVariant StationVariants::loadVariant(const QString &packFile, const QString &scratchDir)
{
    try {
        // texts now; the pictures decode in the background (checked before
        // the first countdown ends)
        std::array<QByteArray, kVariantPictureCount> texts;
        ParseOptions options;
        options.pictureTexts = &texts;
        ExamVariant v = ToExamVariant(LoadVariant(packFile, scratchDir, options));
        PictureBoxes boxes;
        for (int k = 1; k <= kVariantPictureCount; ++k)
            boxes[size_t(k - 1)] = m_window.pictureBox(k);
        v.pendingPictures = std::make_shared<DecodingPictures>(texts, boxes);
        return v;
    } catch (const VariantError &e) {
        throw std::runtime_error(e.userMessage().toStdString());
    }
}

void StationVariants::closePackList()
{
    m_packs.clear();
    if (QFileInfo::exists(m_window.dataDir() + QStringLiteral("Variants.ini")))
        CompactPackList(m_window.dataDir());
}

void StationVariants::showViewer(const QString &variantCaption)
{
    if (!m_viewer) {
        m_viewer = new VariantViewer(m_window.dataDir(), m_window.state().tmp(), &m_window);
        m_viewer->setWindowFlag(Qt::Window);
    }
    m_viewer->setWindowTitle(variantCaption);
    m_viewer->show();
    m_viewer->raise();
}
