#include "PackDownload.h"

#include "IniFile.h"
#include "PackListEntries.h"
#include "PackStore.h"
#include "VariantFormat.h"
#include "DownloadedVariant.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kBuiltIn = QStringLiteral("0");

// Bodies waiting for their check and packing may hold this much memory;
// beyond it the next transfer waits for the worker.
constexpr qint64 kMaxPendingBytes = 64 * 1024 * 1024;

QString variantUrl(const QString &pack, int k)
{
    return QStringLiteral("/VemloEGEOGE/EGE/Pack%1/%2.vrf").arg(pack).arg(k);
}
} // namespace

struct PackDownload::Body {
    qsizetype packIndex = 0;
    int k = 0;
    qint64 bytes = 0;
};

PackDownload::PackDownload(NetClient *net, const QString &dataDir, QObject *parent)
    : QObject(parent), m_net(net), m_dataDir(dataDir)
{
    m_worker.setMaxThreadCount(1);
}

PackDownload::~PackDownload()
{
    // A download dropped part-way: its transfer stops unheard, and the
    // body on the worker is finished (its pack file stays; the list is
    // left as it was).
    if (m_request) {
        m_request->disconnect(this);
        m_request->abort();
    }
    m_worker.waitForDone();
}

void PackDownload::start()
{
    m_op.emplace(m_net);
    m_list = std::make_shared<IniDocument>(PackListPath(m_dataDir));
    const QString folder = PackFolder(m_dataDir, kBuiltIn);
    if (!QDir().mkpath(folder)) {
        fail({Result::Failed, QStringLiteral("cannot create %1").arg(folder), false, false});
        return;
    }
    m_net->SetContentServerHeaders();
    if (QFileInfo::exists(PackFilePath(m_dataDir, kBuiltIn, 0)))
        requestList();
    else
        fetchBuiltIn();
}

void PackDownload::store(const QByteArray &bytes, int k, const QString &pack,
                         const std::function<void(const StoreOutcome &)> &then)
{
    ++m_storing;
    const QString vrfp = PackFilePath(m_dataDir, pack, k);
    const QString url = variantUrl(pack, k);
    m_worker.start([this, bytes, k, vrfp, url, then] {
        const StoreOutcome o = StoreDownloadedVariant(bytes, k, vrfp, url);
        // Dropped when the download is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, o, then] {
                --m_storing;
                then(o);
            },
            Qt::QueuedConnection);
    });
}

void PackDownload::fetchBuiltIn()
{
    emit packStarted(kBuiltIn, true);
    const QString url = variantUrl(kBuiltIn, 0);
    m_request = m_net->get(m_net->contentUrl(url), kMaxVariantFileSize);
    connect(m_request, &NetRequest::finished, this, [this, url](const NetResult &r) {
        if (!r.ok) {
            fail({Result::Failed, QStringLiteral("%1: %2").arg(url, r.error),
                  r.failure == NetResult::Failure::Cut, false});
            return;
        }
        store(r.body, 0, kBuiltIn, [this](const StoreOutcome &o) { builtInStored(o); });
    });
}

void PackDownload::builtInStored(const StoreOutcome &o)
{
    if (o.kind == StoreOutcome::Io) {
        fail({Result::Failed, o.why, false, false});
        return;
    }
    if (o.kind == StoreOutcome::BadBody) {
        fail({Result::Failed, QStringLiteral("the built-in variant does not read"), false, true});
        return;
    }
    RegisterPack(*m_list, m_dataDir, kBuiltIn, true);
    requestList();
}

void PackDownload::requestList()
{
    m_request = m_net->postForm(m_net->contentUrl(QStringLiteral("/VemloEGEOGE/auto.php")),
                                {{QStringLiteral("TypeRequest"), QStringLiteral("GetListVarPackEGE")},
                                 {QStringLiteral("RegLogin"), m_net->login()}},
                                kMaxListBytes);
    connect(m_request, &NetRequest::finished, this, &PackDownload::listAnswered);
}

void PackDownload::listAnswered(const NetResult &r)
{
    if (!r.ok) {
        fail({Result::Failed, QStringLiteral("pack list: %1").arg(r.error),
              r.failure == NetResult::Failure::Cut, false});
        return;
    }
    const QString text = QString::fromUtf8(r.body);
    if (!text.contains(QStringLiteral("<list>"))) {
        m_transfersEnded = true;
        end(Result{Result::NoList, QString(), false, false});
        return;
    }
    m_packs = ParsePackList(text);
    // The variants each pack lacks, known before the first transfer.
    for (qsizetype i = 0; i < m_packs.size(); ++i)
        for (int k = 1; k <= 5; ++k)
            if (!QFileInfo::exists(PackFilePath(m_dataDir, m_packs[i], k)))
                m_queue.append({i, k, 0});
    nextTransfer();
}

void PackDownload::nextTransfer()
{
    m_waitingForWorker = false;
    if (m_failure)
        return;
    // The packs reached get their folders, in list order.
    const qsizetype upTo = m_queue.isEmpty() ? m_packs.size() : m_queue.first().packIndex + 1;
    const bool newPack = m_reached < upTo;
    while (m_reached < upTo) {
        const QString folder = PackFolder(m_dataDir, m_packs[m_reached]);
        if (!QDir().mkpath(folder)) {
            fail({Result::Failed, QStringLiteral("cannot create %1").arg(folder), false, false});
            return;
        }
        ++m_reached;
    }
    if (m_queue.isEmpty()) {
        m_transfersEnded = true;
        finishWhenStored();
        return;
    }
    if (m_storing > 0 && m_pendingBytes > kMaxPendingBytes) {
        m_waitingForWorker = true; // bodyStored goes on
        return;
    }
    const Body body = m_queue.takeFirst();
    const QString &pack = m_packs[body.packIndex];
    if (newPack)
        emit packStarted(pack, false);
    const QString url = variantUrl(pack, body.k);
    m_request = m_net->get(m_net->contentUrl(url), kMaxVariantFileSize);
    connect(m_request, &NetRequest::finished, this,
            [this, body](const NetResult &r) { bodyArrived(body, r); });
}

void PackDownload::bodyArrived(const Body &body, const NetResult &r)
{
    const QString &pack = m_packs[body.packIndex];
    if (!r.ok) {
        fail({Result::Failed, QStringLiteral("%1: %2").arg(variantUrl(pack, body.k), r.error),
              r.failure == NetResult::Failure::Cut, false});
        return;
    }
    Body stored = body;
    stored.bytes = r.body.size();
    m_pendingBytes += stored.bytes;
    store(r.body, body.k, pack, [this, stored](const StoreOutcome &o) { bodyStored(stored, o); });
    nextTransfer();
}

void PackDownload::bodyStored(const Body &body, const StoreOutcome &o)
{
    m_pendingBytes -= body.bytes;
    if (o.kind == StoreOutcome::BadBody)
        m_badVariants << QStringLiteral("Вариант %1 Пакет %2").arg(body.k).arg(m_packs[body.packIndex]);
    else if (o.kind == StoreOutcome::Io)
        fail({Result::Failed, o.why, false, false});
    if (m_waitingForWorker)
        nextTransfer();
    else
        finishWhenStored();
}

void PackDownload::fail(const Result &why)
{
    if (!m_failure)
        m_failure = why;
    m_transfersEnded = true;
    if (m_request)
        m_request->abort();
    finishWhenStored();
}

void PackDownload::finishWhenStored()
{
    if (!m_transfersEnded || m_storing > 0 || (m_request && !m_request->isFinished()))
        return;
    end(m_failure ? *m_failure : Result{});
}

void PackDownload::end(const Result &result)
{
    if (!m_list)
        return; // ended already
    // What is complete on disk among the packs reached is registered, in
    // list order; the list is then committed once, on the worker, after
    // every pack file it names.
    for (qsizetype i = 0; i < m_reached; ++i) {
        bool complete = true;
        for (int k = 1; k <= 5 && complete; ++k)
            complete = QFileInfo::exists(PackFilePath(m_dataDir, m_packs[i], k));
        if (complete)
            RegisterPack(*m_list, m_dataDir, m_packs[i], false);
    }
    std::shared_ptr<IniDocument> list = std::move(m_list);
    const QString path = PackListPath(m_dataDir);
    m_worker.start([this, list, path, result] {
        if (!list->commit())
            qWarning("cannot write %s", qPrintable(path));
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                m_op.reset();
                emit finished(result);
            },
            Qt::QueuedConnection);
    });
}
