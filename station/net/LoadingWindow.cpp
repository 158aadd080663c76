#include "LoadingWindow.h"

#include "IniFile.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "PackDeflater.h"
#include "PackStore.h"
#include "VariantFormat.h"
#include "WindowHold.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QImageReader>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kList = QStringLiteral("list");
const QString kSectionPrefix = QStringLiteral("VemloEGEVarPack");
constexpr int kMaxPackNumberDigits = 9;
} // namespace

QStringList ParsePackList(const QString &response)
{
    const QString open = QStringLiteral("<list>");
    const QString close = QStringLiteral(",</list>");
    const qsizetype start = response.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = response.indexOf(close);
    const qsizetype from = start + open.size();
    if (end < from)
        return {};
    QStringList packs;
    const QStringList items = response.mid(from, end - from).split(u',');
    for (const QString &item : items) {
        if (item.isEmpty())
            continue;
        bool digits = item.size() <= kMaxPackNumberDigits;
        for (QChar c : item)
            digits = digits && c >= u'0' && c <= u'9';
        if (!digits) {
            qWarning("pack list: item ignored, not a pack number: %s", qPrintable(item.left(40)));
            continue;
        }
        packs.append(item);
    }
    return packs;
}

namespace {

// The structure of a downloaded body, pictures kept as bytes. Throws
// VariantError.
VariantContent readDownloadedStructure(const QByteArray &body)
{
    ParseOptions structure;
    structure.loadImages = false;
    return ParseVariant(body, structure);
}

// Picture k must load as a JPEG image, as the exam start requires. The
// decoder runs through the whole picture at one eighth of its size (the
// scaling is done inside the JPEG decoder, so every coded block is still
// read): the same images load or fail as at full size, in a fraction of the
// time; a size the full load would refuse is refused. Throws VariantError.
void checkDownloadedPicture(const QByteArray &bytes, int k)
{
    if (bytes.isEmpty())
        return;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    const QSize size = reader.size();
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    const bool sizeOk = size.isValid() && !size.isEmpty()
                        && (limitBytes <= 0 || qint64(size.width()) * size.height() * 4 <= limitBytes);
    bool ok = sizeOk;
    if (ok) {
        reader.setScaledSize(QSize(qMax(1, (size.width() + 7) / 8), qMax(1, (size.height() + 7) / 8)));
        ok = !reader.read().isNull();
    }
    if (!ok)
        throw VariantError(VariantError::Kind::BadPicture,
                           QStringLiteral("picture %1 is not a JPEG image").arg(k),
                           QStringLiteral("изображение %1 не является рисунком JPEG").arg(k));
}

} // namespace

void CheckDownloadedVariant(const QByteArray &body)
{
    const VariantContent content = readDownloadedStructure(body);
    for (int k = 1; k <= kVariantPictureCount; ++k)
        checkDownloadedPicture(content.pictureData(k), k);
}

namespace {
// The group "users", looked up once (the lookup reads the group database
// and is not safe on two threads at once); nullopt without one.
std::optional<gid_t> usersGroup()
{
    static const std::optional<gid_t> gid = []() -> std::optional<gid_t> {
        if (const group *users = getgrnam("users"))
            return users->gr_gid;
        return std::nullopt;
    }();
    return gid;
}

// A pack file's access: read and write for its owner and the local users
// group ("users" where it exists), read for everyone.
constexpr mode_t kPackFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH;
} // namespace

LoadingWindow::LoadingWindow(const LoadingContext &context, QWidget *parent)
    : QDialog(parent ? parent : context.mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ctx(context)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Загрузка..."));
    statusLabel = new QLabel(QStringLiteral("Загрузка вариантов заданий ЕГЭ..."), this);
    statusLabel->setObjectName(QStringLiteral("Label1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(statusLabel);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    loadTimer = new QTimer(this);
    loadTimer->setObjectName(QStringLiteral("Timer1"));
    loadTimer->setInterval(500);
    loadTimer->setSingleShot(true);
    connect(loadTimer, &QTimer::timeout, this, &LoadingWindow::loadVariants);
    if (!m_ctx.terminate) {
        QPointer<QWidget> main = m_ctx.mainWindow;
        m_ctx.terminate = [main] {
            if (main)
                main->close();
            QCoreApplication::exit(0);
        };
    }
}

QString LoadingWindow::failureCaption()
{
    return QStringLiteral("Ошибка загрузки пакетов");
}

QString LoadingWindow::failureText()
{
    return QStringLiteral("Во время загрузки пакетов вариантов произошла ошибка. "
                          "Программа продолжит работу с уже загруженными вариантами.");
}

QString LoadingWindow::cutText()
{
    return QStringLiteral("Сервер прервал передачу пакетов вариантов. "
                          "Программа продолжит работу с уже загруженными вариантами.");
}

QString LoadingWindow::badVariantText(const QStringList &names)
{
    return QStringLiteral("Не удалось загрузить: %1. Сервер прислал повреждённый файл; "
                          "загрузка будет повторена при следующем запуске. "
                          "Программа продолжит работу с остальными вариантами.")
        .arg(names.join(QStringLiteral(", ")));
}

QString LoadingWindow::builtInCutText()
{
    return QStringLiteral("Сервер прервал передачу файла вариантов заданий. Файл вариантов "
                          "заданий не был загружен ранее, программа будет закрыта");
}

QString LoadingWindow::builtInBadText()
{
    return QStringLiteral("Не удалось загрузить: Вариант 0. Сервер прислал повреждённый файл. "
                          "Файл вариантов заданий не был загружен ранее, программа будет закрыта");
}

void LoadingWindow::closeEvent(QCloseEvent *event)
{
    // Closing from outside is refused; the steps close the window with
    // closeWindow().
    event->ignore();
}

void LoadingWindow::closeWindow()
{
    QDialog::done(QDialog::Rejected);
}

void LoadingWindow::StartLoading()
{
    if (!m_holding && m_ctx.mainWindow) {
        HoldWindow(m_ctx.mainWindow);
        m_holding = true;
    }
    disableMainWindow();
    show();
    loadTimer->start();
}

void LoadingWindow::releaseMainWindow()
{
    if (!m_ctx.mainWindow)
        return;
    if (m_holding) {
        m_holding = false;
        ReleaseWindow(m_ctx.mainWindow);
    } else if (!WindowHeld(m_ctx.mainWindow)) {
        m_ctx.mainWindow->setEnabled(true);
    }
}

void LoadingWindow::disableMainWindow()
{
    if (m_ctx.mainWindow)
        m_ctx.mainWindow->setEnabled(false);
    // A window child stays usable under a disabled parent only when enabled
    // explicitly.
    setEnabled(true);
}

QString LoadingWindow::relativePackFile(const QString &pack, int k)
{
    return QStringLiteral("Variants\\EGE\\Pack%1\\%2.vrfp").arg(pack).arg(k);
}

QString LoadingWindow::packFolder(const QString &pack) const
{
    return m_ctx.dataDir + QStringLiteral("Variants/EGE/Pack") + pack + u'/';
}

QString LoadingWindow::packFile(const QString &pack, int k) const
{
    return packFolder(pack) + QString::number(k) + QStringLiteral(".vrfp");
}

void LoadingWindow::focusSurname()
{
    FocusWhenEnabled(m_ctx.mainWindow, m_ctx.surnameEdit);
}

void LoadingWindow::enableMainAndClose()
{
    releaseMainWindow();
    closeWindow();
}

void LoadingWindow::fillLists()
{
    if (!QFileInfo::exists(PackListPath(m_ctx.dataDir)))
        return;
    if (m_ctx.variantList)
        SetListInComboBox(m_ctx.variantList, m_ctx.viewButton, m_ctx.dataDir);
    if (m_ctx.lstPack)
        SetVariantList(*m_ctx.lstPack, m_ctx.dataDir);
}

void LoadingWindow::terminateProgram()
{
    if (m_ctx.terminate)
        m_ctx.terminate();
}

void LoadingWindow::loadVariants()
{
    loadTimer->stop();
    // setting.ini is read once for the whole sequence.
    NetClient::Operation op(m_ctx.net);
    m_badVariants.clear();
    if (m_ctx.net && m_ctx.net->NetChecking()) {
        if (!DownloadVariants())
            return;
    } else if (QFileInfo::exists(packFile(QStringLiteral("0"), 0))) {
        releaseMainWindow();
        closeWindow();
        focusSurname();
    } else {
        releaseMainWindow();
        closeWindow();
        ShowNetMessage(NetMsgKind::Error, QStringLiteral("Отсутсвует соединение с сервером"),
                       QStringLiteral("Отсутсвует соединение с сетью интернет. Файл вариантов "
                                      "заданий не был загружен ранее, программа будет закрыта"));
        terminateProgram();
        return;
    }
    fillLists();
    if (!m_badVariants.isEmpty()) {
        ShowNetMessage(NetMsgKind::Error, failureCaption(), badVariantText(m_badVariants));
        focusSurname();
    }
    const bool online = m_ctx.net && m_ctx.net->NetChecking();
    if (online) {
        // A window still held by the update check gets the focus when the
        // check lets it go.
        if (!m_ctx.mainWindow || m_ctx.mainWindow->isEnabled() || WindowHeld(m_ctx.mainWindow))
            focusSurname();
    } else {
        enableMainAndClose();
        focusSurname();
    }
}

void LoadingWindow::showProgress(const QString &pack)
{
    statusLabel->setText(QStringLiteral("Загрузка пакета ЕГЭ: ") + pack);
    statusLabel->repaint();
    show();
    setEnabled(true);
}

namespace {

// What became of one downloaded body.
struct StoreOutcome {
    enum Kind { Stored, BadBody, Io } kind = Stored;
    QString why;
};

// A body being checked and packed on worker threads; outcome holds what
// the checks decided (result 0) and then what became of it (result 1).
struct Store {
    QString pack;
    int k = 0;
    qint64 bytes = 0;
    QFuture<StoreOutcome> outcome;
};

// Bodies waiting for their check and packing may hold this much memory;
// beyond it the next download waits for the oldest to finish.
constexpr qint64 kMaxPendingBytes = 64 * 1024 * 1024;

QString failureText(const VariantError &e)
{
    return e.message().isEmpty() ? QStringLiteral("not a variant") : e.message();
}

// The checks of the exam start, pictures included, before anything is
// stored: a body cut short, an error page or anything else that is not a
// variant never becomes a pack file. Empty when the body reads.
QString checkFailure(const QByteArray &body, const QString &url)
{
    try {
        CheckDownloadedVariant(body);
    } catch (const VariantError &e) {
        qWarning("%s: not a readable variant, dropped: %s", qPrintable(url), qPrintable(e.message()));
        return failureText(e);
    }
    return {};
}

// Writes the compressed body as a pack file at `path`, syncs it and gives it
// the pack file's access: a file that nothing reads until it is renamed
// into place (a cut leaves it unfinished, and the next download writes it
// anew). The download writes it as the pack file's stand-in part before the
// body's checks are known: once they pass, the part is renamed into place,
// so its bytes are on disk before the pack file's name ever points at them,
// and the list that names the pack is renamed after that rename. The
// archive is made in memory and written with one call.
StoreOutcome writePackFile(DeflatedEntry deflated, int k, const QString &path)
{
    QByteArray archive;
    try {
        archive = PackEntryArchive(std::move(deflated), QString::number(k) + QStringLiteral(".vrf"));
    } catch (const VariantError &e) {
        return {StoreOutcome::Io, e.message()};
    }
    const QByteArray name = QFile::encodeName(path);
    // A part left by an earlier cut goes first; the new one is this call's
    // own file, never a link put in its place.
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPackFileMode);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < archive.size();) {
        const ssize_t n = ::write(fd, archive.constData() + done, size_t(archive.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (ok) {
        if (const auto gid = usersGroup())
            if (::fchown(fd, static_cast<uid_t>(-1), *gid) != 0)
                qDebug("pack file keeps its group: %s", std::strerror(errno));
        // the mode asked for at creation is cut by the umask
        ok = ::fchmod(fd, kPackFileMode) == 0 && ::fdatasync(fd) == 0;
    }
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(name.constData());
        return {StoreOutcome::Io, QStringLiteral("cannot write %1").arg(path)};
    }
    return {};
}

// The part, written and synced, becomes the pack file; a part that cannot
// goes.
StoreOutcome putInPlace(const QString &part, const QString &vrfp)
{
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(vrfp).constData()) == 0)
        return {};
    QFile::remove(part);
    return {StoreOutcome::Io, QStringLiteral("cannot write %1").arg(vrfp)};
}

// Checks the body and stores it as the pack file, straight from memory, on
// this thread.
StoreOutcome storeVariant(const QByteArray &body, int k, const QString &vrfp, const QString &url)
{
    const QString bad = checkFailure(body, url);
    if (!bad.isEmpty())
        return {StoreOutcome::BadBody, bad};
    DeflatedEntry deflated;
    try {
        deflated = DeflateVariantBytes(body);
    } catch (const VariantError &e) {
        return {StoreOutcome::Io, e.message()};
    }
    const QString part = vrfp + QStringLiteral(".part");
    const StoreOutcome o = writePackFile(std::move(deflated), k, part);
    return o.kind == StoreOutcome::Stored ? putInPlace(part, vrfp) : o;
}

// One body on its way to its pack file, in two steps on the workers that
// run side by side. The packing: the body is compressed (the last body of
// the download piece by piece while it arrives, see PackDeflater; any other
// whole, once complete, beside the next transfer) and written as the pack's
// part, synced. The checks: one worker reads the structure, leaving the
// pictures' text undecoded, and then every picture is decoded and checked
// as a task of its own (on eight workers at most). Whichever step finishes
// last renames the part into place (only when every check passed; else
// the part goes) and reports the outcome; so after the last body arrives, the wait is the
// longer of the two steps, not their sum. The checks are exactly those of
// CheckDownloadedVariant (the same picture bytes, decoded from the same
// text), and a failure is reported as it would report it (the structure
// first, then the first picture, in order, that does not load).
struct StoreJob {
    QByteArray body; // once it has arrived
    std::unique_ptr<PackDeflater> deflater; // when compressed as it arrives
    int k = 0;
    QString vrfp;
    QString url;
    std::array<QByteArray, kVariantPictureCount> pictureTexts;
    QString badStructure;                                    // empty when it reads
    std::array<QString, kVariantPictureCount> badPicture;    // empty when it loads
    QString part;          // the pack file until the checks pass
    StoreOutcome written;  // what became of the part
    std::atomic<int> left{2}; // steps not yet done
    int priority = 0;         // of its tasks on the pool
    QPromise<StoreOutcome> promise;

    StoreJob(QThreadPool &pool, int k, const QString &vrfp, const QString &url, bool inPieces)
        : k(k), vrfp(vrfp), url(url), part(vrfp + QStringLiteral(".part"))
    {
        if (inPieces) {
            // The last body's work goes before what is left of the others.
            priority = 1;
            deflater = std::make_unique<PackDeflater>(&pool, priority);
        }
    }

    // The next bytes of the body, as they arrive.
    void received(const QByteArray &piece)
    {
        if (deflater)
            deflater->append(piece);
    }

    // Compresses the body and writes the part.
    void pack(const std::function<DeflatedEntry()> &compress)
    {
        DeflatedEntry deflated;
        try {
            deflated = compress();
        } catch (const VariantError &e) {
            written = {StoreOutcome::Io, failureText(e)};
        }
        if (written.kind == StoreOutcome::Stored)
            written = writePackFile(std::move(deflated), k, part);
        stepDone();
    }

    // Called by each step when it is done.
    void stepDone()
    {
        if (left.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        QString bad = badStructure;
        for (int i = 0; i < kVariantPictureCount && bad.isEmpty(); ++i)
            bad = badPicture[size_t(i)];
        StoreOutcome o = written;
        if (!bad.isEmpty()) {
            qWarning("%s: not a readable variant, dropped: %s", qPrintable(url), qPrintable(bad));
            o = {StoreOutcome::BadBody, bad};
        }
        body = QByteArray();
        pictureTexts = {};
        // Result 0: what the checks and the writing decided (Stored: the
        // part is durable and goes into place); result 1: what became of
        // it in the end.
        promise.addResult(o);
        if (o.kind == StoreOutcome::Stored)
            o = putInPlace(part, vrfp);
        else
            QFile::remove(part);
        promise.addResult(o);
        promise.finish();
    }

    void checkPicture(int p)
    {
        try {
            checkDownloadedPicture(DecodePictureText(pictureTexts[size_t(p - 1)]), p);
        } catch (const VariantError &e) {
            badPicture[size_t(p - 1)] = failureText(e);
        }
        stepDone();
    }
};

// The body of job is complete: the last piece is compressed and the checks
// begin.
// With last (the download's last body, after which this thread only
// waits), the rest of its packing is done on this thread.
QFuture<StoreOutcome> startStore(QThreadPool &pool, const std::shared_ptr<StoreJob> &job, bool last)
{
    QFuture<StoreOutcome> future = job->promise.future();
    job->promise.start();
    const int priority = job->priority;
    pool.start([job, &pool, priority] {
        ParseOptions structure;
        structure.loadImages = false;
        structure.pictureTexts = &job->pictureTexts;
        try {
            (void)ParseVariant(job->body, structure);
        } catch (const VariantError &e) {
            job->badStructure = failureText(e);
            job->stepDone();
            return;
        }
        QList<int> pictures;
        for (int p = 1; p <= kVariantPictureCount; ++p)
            if (!job->pictureTexts[size_t(p - 1)].isEmpty())
                pictures << p;
        if (pictures.isEmpty()) {
            job->stepDone();
            return;
        }
        // Every picture but the first as a task of its own, the first
        // here; this step's count passes to the first picture, and each of
        // the others is counted before it starts, so the count cannot reach
        // zero before they are all done.
        job->left.fetch_add(int(pictures.size()) - 1, std::memory_order_relaxed);
        for (qsizetype i = 1; i < pictures.size(); ++i)
            pool.start([job, p = pictures[i]] { job->checkPicture(p); }, priority);
        job->checkPicture(pictures.first());
    }, priority);
    if (job->deflater) {
        job->deflater->finish([job] {
            job->pack([&] { return job->deflater->take(); });
        }, last);
    } else {
        pool.start([job] { job->pack([&] { return DeflateVariantBytes(job->body); }); });
    }
    return future;
}

} // namespace

QString LoadingWindow::variantUrl(const QString &pack, int k)
{
    return QStringLiteral("/VemloEGEOGE/EGE/Pack%1/%2.vrf").arg(pack).arg(k);
}

QByteArray LoadingWindow::variantBody(NetResult r, const QString &url)
{
    if (!r.ok)
        throw Failed{QStringLiteral("%1: %2").arg(url, r.error), r.failure == NetResult::Failure::Cut};
    return std::move(r.body);
}

QByteArray LoadingWindow::fetchBody(const QString &pack, int k, QString *url)
{
    *url = variantUrl(pack, k);
    return variantBody(m_ctx.net->get(m_ctx.net->contentUrl(*url), kMaxVariantFileSize), *url);
}

QByteArray LoadingWindow::fetchInPieces(const QString &url,
                                        const std::function<void(const QByteArray &)> &onPiece,
                                        const QString &nextUrl)
{
    const QUrl next = nextUrl.isEmpty() ? QUrl() : m_ctx.net->contentUrl(nextUrl);
    return variantBody(m_ctx.net->getInPieces(m_ctx.net->contentUrl(url), kMaxVariantFileSize, onPiece, next),
                       url);
}

bool LoadingWindow::fetchVariant(const QString &pack, int k)
{
    QString url;
    const QByteArray body = fetchBody(pack, k, &url);
    const StoreOutcome o = storeVariant(body, k, packFile(pack, k), url);
    if (o.kind == StoreOutcome::Io)
        throw Failed{o.why};
    return o.kind == StoreOutcome::Stored;
}

void LoadingWindow::writePackList(IniDocument &list, const QString &pack, bool builtIn)
{
    const QString section = kSectionPrefix + pack;
    const QString listValue = QStringLiteral("Pack") + pack;
    if (builtIn) {
        list.writeString(kList, section, listValue);
        if (!QFileInfo::exists(packFile(pack, 0)))
            list.appendEmptyLine();
        list.writeString(section, QStringLiteral("Вариант 0"), relativePackFile(pack, 0));
        return;
    }
    // A pack registered exactly so already is left alone: a start that finds
    // nothing new does not touch the file at all.
    const QString none = QStringLiteral("\x01none");
    bool registered = list.readString(kList, section, none) == listValue;
    for (int k = 1; k <= 5 && registered; ++k)
        registered = list.readString(section, QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack),
                                     none) == relativePackFile(pack, k);
    if (registered)
        return;
    list.writeString(kList, section, listValue);
    list.appendEmptyLine();
    for (int k = 1; k <= 5; ++k)
        list.writeString(section, QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack),
                         relativePackFile(pack, k));
}

void LoadingWindow::failedPartWay(const Failed &f)
{
    qWarning("pack download failed: %s", qPrintable(f.why));
    enableMainAndClose();
    if (!QFileInfo::exists(packFile(QStringLiteral("0"), 0))) {
        // Not even the built-in pack: the station cannot run.
        if (f.badBody)
            ShowNetMessage(NetMsgKind::Error, failureCaption(), builtInBadText());
        else if (f.cut)
            ShowNetMessage(NetMsgKind::Error, failureCaption(), builtInCutText());
        else
            ShowNetMessage(NetMsgKind::Error, QStringLiteral("Отсутсвует соединение с сервером"),
                           QStringLiteral("Отсутсвует соединение с сетью интернет. Файл вариантов "
                                          "заданий не был загружен ранее, программа будет закрыта"));
        terminateProgram();
        return;
    }
    fillLists();
    focusSurname();
    QString text = f.cut ? cutText() : failureText();
    if (!m_badVariants.isEmpty())
        text += u' ' + badVariantText(m_badVariants);
    ShowNetMessage(NetMsgKind::Error, failureCaption(), text);
    focusSurname();
}

bool LoadingWindow::DownloadVariants()
{
    NetClient::Operation op(m_ctx.net);
    if (m_ctx.variantList)
        m_ctx.variantList->clear();
    // The pack list is read once here and written back once, atomically,
    // whichever way the download ends (read a second time only when a pack
    // it was about to name could not be stored).
    auto listDoc = std::make_unique<IniDocument>(PackListPath(m_ctx.dataDir));
    IniDocument *list = listDoc.get();
    bool builtInFetched = false;
    bool drafted = false; // the list in memory names packs still being written
    const auto registerAll = [&] {
        if (!list->commit())
            qWarning("cannot write %s", qPrintable(PackListPath(m_ctx.dataDir)));
    };
    QString ioError; // first disk failure of a worker
    QStringList packs;
    qsizetype reached = 0; // packs whose downloads have been started
    // The downloads never wait for the checks and the packing while the
    // bodies in hand stay under kMaxPendingBytes: the transfers run back to
    // back, and the workers keep up beside them.
    // At most eight workers: with one a processor (15 here) the download
    // ended no sooner and took more processor time (each new thread makes
    // its own compressors and memory arena); with four, the last body's
    // checks waited for the workers after the transfers had ended.
    if (!m_workers) {
        m_workers = new QThreadPool(this);
        m_workers->setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 8));
        m_workers->setExpiryTimeout(2000);
    }
    QThreadPool &workers = *m_workers;
    std::deque<Store> stores;
    qint64 pendingBytes = 0;
    // The new list's commit, on a worker from the start of the last
    // transfer: it writes and syncs the draft, then waits for the word to
    // put it in place or to drop it.
    struct ListCommit {
        std::promise<bool> go;
        std::future<bool> written;
    };
    std::optional<ListCommit> listCommit;
    bool draftHolds = true; // every pack file the draft counted on is in place
    const auto finishOldest = [&] {
        Store st = std::move(stores.front());
        stores.pop_front();
        const StoreOutcome o = st.outcome.resultAt(1);
        pendingBytes -= st.bytes;
        if (listCommit && o.kind != StoreOutcome::Stored)
            draftHolds = false;
        if (o.kind == StoreOutcome::BadBody)
            m_badVariants << QStringLiteral("Вариант %1 Пакет %2").arg(st.k).arg(st.pack);
        else if (o.kind == StoreOutcome::Io && ioError.isEmpty())
            ioError = o.why;
    };
    // Names in the list each of the first `count` packs whose five files
    // are all there, as present() tells of a pack file.
    const auto registerComplete = [&](const auto &present, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            bool complete = true;
            for (int k = 1; k <= 5 && complete; ++k)
                complete = present(packFile(packs[i], k));
            if (complete)
                writePackList(*list, packs[i], false);
        }
    };
    const auto onDisk = [](const QString &file) { return QFileInfo::exists(file); };
    // Waits for every worker, then registers the complete packs reached.
    const auto finishStores = [&] {
        while (!stores.empty())
            finishOldest();
        registerComplete(onDisk, reached);
        reached = 0;
    };
    // Tells the list's commit whether to put the draft in place, and waits
    // for it; true when the draft was written.
    const auto endDraftCommit = [&](bool go) {
        listCommit->go.set_value(go);
        const bool written = listCommit->written.get();
        listCommit.reset();
        return written;
    };
    // Whichever way this ends, the list's commit is done before the list
    // goes.
    const auto commitEnds = qScopeGuard([&] {
        if (listCommit)
            endDraftCommit(false);
    });
    // The draft is dropped: the list is read again, and only what is on
    // disk gets registered in it.
    const auto redraftFromDisk = [&] {
        if (listCommit)
            endDraftCommit(false);
        listDoc = std::make_unique<IniDocument>(PackListPath(m_ctx.dataDir));
        list = listDoc.get();
        if (builtInFetched)
            writePackList(*list, QStringLiteral("0"), true);
    };
    // Called as the last transfer begins: the new list is drafted as though
    // every body still being stored, and the last one, will be, and written
    // and synced on a worker while the last body arrives and the last pack
    // files are checked and written. It replaces the old one only when they
    // all are in place; should one of them not be, the draft is dropped and
    // the list drafted again from the pack files on disk.
    const auto startDraft = [&](const QString &lastFile) {
        QSet<QString> coming{lastFile}; // pack files on their way
        for (const Store &st : stores)
            coming.insert(packFile(st.pack, st.k));
        // The packs after the last one with something to fetch are complete
        // on disk already.
        registerComplete([&](const QString &file) { return coming.contains(file) || onDisk(file); },
                         packs.size());
        drafted = true;
        listCommit.emplace();
        auto written = std::make_shared<std::promise<bool>>();
        listCommit->written = written->get_future();
        std::shared_future<bool> go = listCommit->go.get_future().share();
        workers.start([list, go, written] {
            written->set_value(list->commit([&go] { return go.get(); }));
        }, 2);
    };
    // Once every body is checked and stored, the drafted list goes into
    // place (with nothing fetched, the list is brought up to date here).
    const auto registerWhenDurable = [&] {
        bool holds = true; // every pack the draft names is in place
        bool written = true;
        if (listCommit) {
            while (!stores.empty())
                finishOldest();
            holds = draftHolds;
            written = endDraftCommit(holds && ioError.isEmpty());
        } else {
            registerComplete(onDisk, reached);
            written = list->commit();
        }
        if (!ioError.isEmpty())
            throw Failed{ioError};
        drafted = false;
        if (!holds) {
            redraftFromDisk();
            registerComplete(onDisk, reached);
            registerAll();
        } else if (!written) {
            qWarning("cannot write %s", qPrintable(PackListPath(m_ctx.dataDir)));
        }
        reached = 0;
    };
    try {
        if (!QDir().mkpath(packFolder(QStringLiteral("0"))))
            throw Failed{QStringLiteral("cannot create %1").arg(packFolder(QStringLiteral("0")))};
        m_ctx.net->SetContentServerHeaders();
        if (!QFileInfo::exists(packFile(QStringLiteral("0"), 0))) {
            showProgress(QStringLiteral("0"));
            if (!fetchVariant(QStringLiteral("0"), 0))
                throw Failed{QStringLiteral("the built-in variant does not read"), false, true};
            writePackList(*list, QStringLiteral("0"), true);
            builtInFetched = true;
        }

        const NetResult answer = m_ctx.net->postForm(
            m_ctx.net->contentUrl(QStringLiteral("/VemloEGEOGE/auto.php")),
            {{QStringLiteral("TypeRequest"), QStringLiteral("GetListVarPackEGE")},
             {QStringLiteral("RegLogin"), m_ctx.net->login()}},
            kMaxListBytes);
        if (!answer.ok)
            throw Failed{QStringLiteral("pack list: %1").arg(answer.error),
                         answer.failure == NetResult::Failure::Cut};
        const QString text = QString::fromUtf8(answer.body);
        if (!text.contains(QStringLiteral("<list>"))) {
            registerAll();
            releaseMainWindow();
            closeWindow();
            ShowNetMessage(NetMsgKind::Error, QStringLiteral("Ошибка загрузки пакетов"),
                           QStringLiteral("Во время загрузки пакетов вариантов произошла ошибка."));
            terminateProgram();
            return false;
        }
        // Each body is checked and packed on a worker thread while the next
        // one downloads; a pack is registered, in list order, once all five
        // of its pack files are on disk.
        packs = ParsePackList(text);
        // The variants each pack lacks, known before the first transfer so
        // that the last one is known too.
        QList<QList<int>> missingOf;
        QStringList urls; // of the bodies this download fetches, in order
        for (const QString &pack : packs) {
            QList<int> missing;
            for (int k = 1; k <= 5; ++k)
                if (!QFileInfo::exists(packFile(pack, k))) {
                    missing << k;
                    urls << variantUrl(pack, k);
                }
            missingOf << missing;
        }
        const qsizetype toFetch = urls.size();
        // The first body is asked for now: the loading window shows its pack
        // while the request is on its way.
        if (toFetch > 0)
            m_ctx.net->sendAhead(m_ctx.net->contentUrl(urls.first()), kMaxVariantFileSize);
        qsizetype fetched = 0;
        for (qsizetype i = 0; i < packs.size(); ++i) {
            const QString &pack = packs[i];
            if (!QDir().mkpath(packFolder(pack)))
                throw Failed{QStringLiteral("cannot create %1").arg(packFolder(pack))};
            ++reached;
            const QList<int> &missing = missingOf[i];
            if (missing.isEmpty())
                continue;
            showProgress(pack);
            disableMainWindow();
            for (int k : missing) {
                const QString &url = urls[fetched];
                ++fetched;
                // The last two bodies are compressed piece by piece as they
                // arrive, so that little of their packing is left once the
                // transfers end (a body compressed whole after its transfer
                // takes about as long as the next transfer). Every other
                // body is compressed whole once it is complete, which takes
                // the least processor time, beside the next transfer.
                const bool inPieces = fetched > toFetch - 2;
                // The new list is drafted, written and synced while the last
                // body arrives.
                if (fetched == toFetch)
                    startDraft(packFile(pack, k));
                auto job = std::make_shared<StoreJob>(workers, k, packFile(pack, k), url, inPieces);
                // The next body is asked for as soon as this one begins, on
                // the same connection, so it follows this one's last byte.
                job->body = fetchInPieces(url, [&job](const QByteArray &piece) { job->received(piece); },
                                          fetched < toFetch ? urls[fetched] : QString());
                const qint64 bytes = job->body.size();
                while (!stores.empty() && pendingBytes + bytes > kMaxPendingBytes)
                    finishOldest();
                pendingBytes += bytes;
                stores.push_back({pack, k, bytes, startStore(workers, job, fetched == toFetch)});
            }
        }
        registerWhenDurable();
    } catch (const Failed &f) {
        if (drafted)
            redraftFromDisk(); // a pack the draft named could not be stored
        // What was finished before the failure is kept and registered.
        finishStores();
        registerAll();
        failedPartWay(f);
        return false;
    }
    enableMainAndClose();
    return true;
}
