#include "UpdateCheck.h"

#include "BuildSettings.h"
#include "DownVarPack.h"
#include "IniFile.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "WindowHold.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QWidget>

#include <sodium.h>

namespace {
const QString kCaption = QStringLiteral("Ошибка проверки обновлений");
const QString kBase = QStringLiteral("/VemloEGEOGE/");

QByteArray readWhole(const QString &path, qint64 limit, bool *ok)
{
    QFile f(path);
    *ok = false;
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit)
        return {};
    QByteArray data = f.readAll();
    *ok = data.size() == f.size();
    return data;
}
} // namespace

bool IsPublisherKey(const QString &publicKeyHex)
{
    const QString hex = publicKeyHex.trimmed();
    if (hex.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return false;
    for (QChar c : hex)
        if (!(c >= u'0' && c <= u'9') && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    return true;
}

namespace {
bool verify(const unsigned char *data, qint64 size, const QByteArray &sig, const QString &publicKeyHex)
{
    if (sodium_init() < 0 || !IsPublisherKey(publicKeyHex) || sig.size() != crypto_sign_BYTES)
        return false;
    const QByteArray key = QByteArray::fromHex(publicKeyHex.trimmed().toLatin1());
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()), data,
                                       static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char *>(key.constData())) == 0;
}
} // namespace

bool VerifyInstallerSignature(const QByteArray &data, const QByteArray &sig,
                              const QString &publicKeyHex)
{
    return verify(reinterpret_cast<const unsigned char *>(data.constData()), data.size(), sig,
                  publicKeyHex);
}

bool VerifyInstallerFile(const QString &path, const QByteArray &sig, const QString &publicKeyHex)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > UpdateCheck::kMaxInstallerBytes)
        return false;
    if (f.size() == 0)
        return verify(reinterpret_cast<const unsigned char *>(""), 0, sig, publicKeyHex);
    // Mapped, not read: the installer's bytes stay in the page cache.
    const uchar *data = f.map(0, f.size());
    if (!data)
        return false;
    const bool ok = verify(data, f.size(), sig, publicKeyHex);
    f.unmap(const_cast<uchar *>(data));
    return ok;
}

UpdateCheck::UpdateCheck(const UpdateContext &context, QObject *parent)
    : QObject(parent), m_ctx(context)
{
    if (m_ctx.publisherKeyHex.isNull())
        m_ctx.publisherKeyHex = QString::fromLatin1(VEMLO_PUBLISHER_KEY);
    if (!m_ctx.startInstaller)
        m_ctx.startInstaller = [](const QString &program) {
            return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
        };
}

bool UpdateCheck::automaticAtStart(const QString &settingsFile)
{
    return IniReadString(settingsFile, QStringLiteral("options"), QStringLiteral("VerUpdate"),
                         QStringLiteral("True"))
           == QLatin1String("True");
}

QString UpdateCheck::listName()
{
    return QStringLiteral("Manager_updateVemloEGEPersonal.lst");
}

QString UpdateCheck::installerName()
{
    return QStringLiteral("Manager_updateVemloEGEPersonal.exe");
}

QString UpdateCheck::installerPath() const
{
    return m_ctx.tmpDir + installerName();
}

QString UpdateCheck::signaturePath() const
{
    return installerPath() + QStringLiteral(".sig");
}

QString UpdateCheck::authFailedCaption()
{
    return QStringLiteral("Ошибка проверки обновлений");
}

QString UpdateCheck::authFailedText()
{
    return QStringLiteral("Подлинность модуля обновления не удалось подтвердить, "
                          "он не будет установлен.");
}

QString UpdateCheck::cutText()
{
    return QStringLiteral("В процессе проверки обновлений возникла ошибка. "
                          "Сервер прервал передачу данных.");
}

QString UpdateCheck::notConfiguredCaption()
{
    return QStringLiteral("Проверка обновлений");
}

QString UpdateCheck::notConfiguredText()
{
    return QStringLiteral("Проверка обновлений в этой сборке программы не настроена.");
}

void UpdateCheck::checkForUpdates()
{
    if (m_running)
        return;
    m_running = true;
    m_manual = !(m_ctx.AutoVerUpdate && *m_ctx.AutoVerUpdate);
    // Whatever ends first, the loading window or this check, the main
    // window is usable again only when both are done.
    m_held = m_ctx.mainWindow;
    if (m_held)
        HoldWindow(m_held);
    run();
}

void UpdateCheck::end()
{
    m_op.reset();
    if (m_held)
        ReleaseWindow(m_held);
    m_held = nullptr;
    if (m_ctx.AutoVerUpdate)
        *m_ctx.AutoVerUpdate = false;
    m_running = false;
    emit finished();
}

bool UpdateCheck::saveFile(const QString &path, const QByteArray &data) const
{
    // A new copy never inherits the permissions of an older one.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void UpdateCheck::closeWaitWindow()
{
    if (m_ctx.waitWindow) {
        m_ctx.waitWindow->done(QDialog::Rejected);
        m_ctx.waitWindow->resetTexts();
    }
}

void UpdateCheck::run()
{
    NetClient *net = m_ctx.net;
    // No key, no offer: an installer could never be verified.
    if (!IsPublisherKey(m_ctx.publisherKeyHex)) {
        qWarning("update check: updates are not configured (no publisher key in this build)");
        // Not "no updates": whether there are any cannot be known here.
        if (m_manual)
            ShowNetMessage(NetMsgKind::Information, notConfiguredCaption(), notConfiguredText());
        end();
        return;
    }
    if (!net) {
        probed(false);
        return;
    }
    // setting.ini is read once for the whole check.
    m_op.emplace(net);
    // 1. Probe.
    connect(net->NetChecking(), &NetRequest::finished, this, [this](const NetResult &r) { probed(r.ok); });
}

void UpdateCheck::probed(bool online)
{
    if (!online) {
        if (m_manual)
            ShowNetMessage(NetMsgKind::Error, kCaption,
                           QStringLiteral("Невозможно подлючиться к серверу для проверки "
                                          "обновлений. Проверьте соединение с интернетом."));
        end();
        return;
    }
    // 2-3. The update list, saved in the temporary folder.
    NetClient *net = m_ctx.net;
    connect(net->get(net->contentUrl(kBase + listName()), kMaxListBytes), &NetRequest::finished, this,
            &UpdateCheck::listArrived);
}

void UpdateCheck::listArrived(const NetResult &list)
{
    const QString listFile = m_ctx.tmpDir + listName();
    if (!list.ok || !saveFile(listFile, list.body)) {
        if (!list.ok)
            qWarning("update list: %s", qPrintable(list.error));
        if (m_manual)
            ShowNetMessage(NetMsgKind::Error, kCaption,
                           list.failure == NetResult::Failure::Cut
                               ? cutText()
                               : QStringLiteral("В процессе проверки обновлений возникла ошибка. "
                                                "Сайт недоступен."));
        end();
        return;
    }
    // 4. Installed level.
    const int installed =
        IniReadInteger(m_ctx.settingsFile, QStringLiteral("options"), QStringLiteral("DefineUpdate"), 10);
    // 5. Line 2 of the saved list is the offered level.
    QString line2;
    {
        bool ok = false;
        const QByteArray text = readWhole(listFile, kMaxListBytes, &ok);
        const QList<QByteArray> lines = text.split('\n');
        if (lines.size() >= 2) {
            line2 = QString::fromLatin1(lines.at(1));
            if (line2.endsWith(u'\r'))
                line2.chop(1);
        }
        QFile::remove(listFile);
    }
    // 6-7. Guarded steps: any failure from here on ends with failed().
    int offered = 0;
    if (!ParseIniInteger(line2, offered)) {
        failed(connectionFailedText());
        return;
    }
    if (offered <= installed) {
        if (m_manual)
            ShowNetMessage(NetMsgKind::Information, QStringLiteral("Проверка обновлений"),
                           QStringLiteral("В настоящий момент обновлений нет."));
        end();
        return;
    }
    if (!ShowNetMessage(NetMsgKind::Question, QStringLiteral("Подтверждение обновления"),
                        QStringLiteral("Вышло обновление программы \"VemloЕГЭ English "
                                       "Персональный\". Выполнить установку обновления?"))) {
        end();
        return;
    }
    if (m_ctx.waitWindow) {
        m_ctx.waitWindow->setWindowTitle(
            QStringLiteral("Пожалуйста, подождите. Идёт загрузка обновления..."));
        m_ctx.waitWindow->messageLabel->setText(QStringLiteral("Загрузка модуля обновления"));
        m_ctx.waitWindow->show();
        m_ctx.waitWindow->setEnabled(true);
    }
    // The signature first: without one the installer is not worth fetching.
    NetClient *net = m_ctx.net;
    connect(net->get(net->contentUrl(kBase + installerName() + QStringLiteral(".sig")), kMaxSignatureBytes),
            &NetRequest::finished, this, &UpdateCheck::signatureArrived);
}

void UpdateCheck::signatureArrived(const NetResult &sig)
{
    if (!sig.ok) {
        qWarning("installer signature: %s", qPrintable(sig.error));
        // No signature published, or something far too large to be one:
        // the installer could never be verified.
        if ((sig.failure == NetResult::Failure::Status && (sig.status == 404 || sig.status == 410))
            || sig.failure == NetResult::Failure::TooLarge) {
            closeWaitWindow();
            ShowNetMessage(NetMsgKind::Error, authFailedCaption(), authFailedText());
            end();
            return;
        }
        failed(sig.failure == NetResult::Failure::Cut ? cutText() : connectionFailedText());
        return;
    }
    // A new copy never inherits the permissions of an older one: the body
    // goes to a new owner-only file that replaces the old copy only once
    // complete.
    NetClient *net = m_ctx.net;
    const QByteArray signature = sig.body;
    connect(net->getToFile(net->contentUrl(kBase + installerName()), installerPath(), kMaxInstallerBytes),
            &NetRequest::finished, this,
            [this, signature](const NetResult &exe) { installerArrived(exe, signature); });
}

void UpdateCheck::installerArrived(const NetResult &exe, const QByteArray &sigBody)
{
    if (!exe.ok) {
        qWarning("installer: %s", qPrintable(exe.error));
        failed(exe.failure == NetResult::Failure::Cut ? cutText() : connectionFailedText());
        return;
    }
    if (!QFile::setPermissions(installerPath(), QFile::ReadOwner | QFile::WriteOwner)
        || !saveFile(signaturePath(), sigBody)) {
        failed(connectionFailedText());
        return;
    }
    closeWaitWindow();
    const QScopeGuard ends([this] { end(); });
    if (!ShowNetMessage(NetMsgKind::Question, QStringLiteral("Подтверждение обновления"),
                        QStringLiteral("Скачивание обновления завершено. Установить обновление?")))
        return;
    // The copy on disk is what will run, so that is what is checked.
    bool okSig = false;
    const QByteArray signature = readWhole(signaturePath(), kMaxSignatureBytes, &okSig);
    if (!okSig || !VerifyInstallerFile(installerPath(), signature, m_ctx.publisherKeyHex)) {
        qWarning("installer: signature does not verify; not started");
        ShowNetMessage(NetMsgKind::Error, authFailedCaption(), authFailedText());
        return;
    }
    if (!QFile::setPermissions(installerPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        ShowNetMessage(NetMsgKind::Error, authFailedCaption(), authFailedText());
        return;
    }
    if (m_ctx.closeMainWindow && !m_ctx.closeMainWindow())
        return;
    if (!m_ctx.startInstaller(installerPath()))
        qWarning("installer could not be started");
}

QString UpdateCheck::connectionFailedText()
{
    return QStringLiteral("В процессе проверки обновлений возникла ошибка. "
                          "Проверьте соединение с интернетом.");
}

void UpdateCheck::failed(const QString &text)
{
    closeWaitWindow();
    ShowNetMessage(NetMsgKind::Error, kCaption, text);
    end();
}
