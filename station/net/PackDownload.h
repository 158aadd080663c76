#pragma once
// The pack download of one start, as a job that reports with signals: the
// built-in variant when it is missing, the pack list request, then every
// missing variant of the listed packs, one transfer after another on the
// client's kept connection. Each body is checked and packed on one worker
// thread while the next one transfers; a pack is registered, in list order,
// once all five of its pack files are on disk, and Variants.ini is
// committed once at the end (atomic and synced, and not at all when nothing
// is new), whichever way the download ends.
//
// A body that does not read as a variant is dropped: its pack is not
// registered, the others are, and badVariants() names it; the next start
// fetches it again.

#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>

#include "NetClient.h"

class IniDocument;
struct StoreOutcome;

class PackDownload : public QObject {
    Q_OBJECT
public:
    struct Result {
        enum Kind {
            Done,
            NoList, // the answer to the pack list request had no "<list>"
            Failed, // a request or the disk failed part-way
        } kind = Done;
        QString why;          // Failed: for the log
        bool cut = false;     // Failed: the server broke off the transfer
        bool badBody = false; // Failed: the built-in variant did not read
    };

    // Upper bound for what the server may send as the pack list.
    static constexpr qint64 kMaxListBytes = 1024 * 1024;

    PackDownload(NetClient *net, const QString &dataDir, QObject *parent = nullptr);
    ~PackDownload() override;

    void start();
    // "Вариант K Пакет N" of each body that did not read, in list order.
    QStringList badVariants() const { return m_badVariants; }

signals:
    // Pack N's transfers begin (builtIn: the built-in variant).
    void packStarted(const QString &pack, bool builtIn);
    // Once; the pack list file is committed by then.
    void finished(const PackDownload::Result &result);

private:
    struct Body;
    void fetchBuiltIn();
    void builtInStored(const StoreOutcome &o);
    void requestList();
    void listAnswered(const NetResult &r);
    void nextTransfer();
    void bodyArrived(const Body &body, const NetResult &r);
    void bodyStored(const Body &body, const StoreOutcome &o);
    // Checks and stores on the worker; then() on this thread.
    void store(const QByteArray &bytes, int k, const QString &pack,
               const std::function<void(const StoreOutcome &)> &then);
    void fail(const Result &why);
    void finishWhenStored();
    void end(const Result &result);

    NetClient *m_net;
    QString m_dataDir;
    std::optional<NetClient::Operation> m_op; // setting.ini read once
    std::shared_ptr<IniDocument> m_list;      // read once, committed once
    QThreadPool m_worker;                     // one thread: the bodies in order
    QStringList m_packs;
    QList<Body> m_queue;     // bodies still to fetch, in order
    qsizetype m_reached = 0; // packs whose downloads have begun
    int m_storing = 0;       // bodies on the worker
    qint64 m_pendingBytes = 0;
    bool m_transfersEnded = false;
    bool m_waitingForWorker = false;
    QPointer<NetRequest> m_request;
    std::optional<Result> m_failure;
    QStringList m_badVariants;
};
