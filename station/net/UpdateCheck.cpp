#include "UpdateCheck.h"

#include "BuildSettings.h"
#include "DownVarPack.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "Param.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSaveFile>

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

bool VerifyInstallerSignature(const QByteArray &data, const QByteArray &sig,
                              const QString &publicKeyHex)
{
    if (sodium_init() < 0)
        return false;
    const QString hex = publicKeyHex.trimmed();
    if (hex.size() != 2 * crypto_sign_PUBLICKEYBYTES || sig.size() != crypto_sign_BYTES)
        return false;
    for (QChar c : hex)
        if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
            return false;
    const QByteArray key = QByteArray::fromHex(hex.toLatin1());
    if (key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                       reinterpret_cast<const unsigned char *>(data.constData()),
                                       static_cast<unsigned long long>(data.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData())) == 0;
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
    return QStringLiteral("Модуль обновления не прошёл проверку подлинности "
                          "и не будет установлен.");
}

void UpdateCheck::SpeedButton19Click()
{
    if (m_running)
        return;
    m_running = true;
    const bool manual = !(m_ctx.AutoVerUpdate && *m_ctx.AutoVerUpdate);
    run(manual);
    if (m_ctx.AutoVerUpdate)
        *m_ctx.AutoVerUpdate = false;
    m_running = false;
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
    if (m_ctx.Form9) {
        m_ctx.Form9->done(QDialog::Rejected);
        m_ctx.Form9->resetTexts();
    }
}

void UpdateCheck::run(bool manual)
{
    NetClient *net = m_ctx.net;
    // 1. Probe.
    if (!net || !net->NetChecking()) {
        if (manual)
            ShowNetMessage(NetMsgKind::Error, kCaption,
                           QStringLiteral("Невозможно подлючиться к серверу для проверки "
                                          "обновлений. Проверьте соединение с интернетом."));
        return;
    }
    // 2-3. The update list, saved in the temporary folder.
    const QString listFile = m_ctx.tmpDir + listName();
    const NetResult list = net->get(net->contentUrl(kBase + listName()), kMaxListBytes);
    if (!list.ok || !saveFile(listFile, list.body)) {
        if (!list.ok)
            qWarning("update list: %s", qPrintable(list.error));
        if (manual)
            ShowNetMessage(NetMsgKind::Error, kCaption,
                           QStringLiteral("В процессе проверки обновлений возникла ошибка. "
                                          "Сайт недоступен."));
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
    // 6-7. Guarded block.
    try {
        int offered = 0;
        if (!ParseIniInteger(line2, offered))
            throw Failed{};
        if (offered <= installed) {
            if (manual)
                ShowNetMessage(NetMsgKind::Information, QStringLiteral("Проверка обновлений"),
                               QStringLiteral("В настоящий момент обновлений нет."));
            return;
        }
        if (!ShowNetMessage(NetMsgKind::Question, QStringLiteral("Подтверждение обновления"),
                            QStringLiteral("Вышло обновление программы \"VemloЕГЭ English "
                                           "Персональный\". Выполнить установку обновления?")))
            return;
        if (m_ctx.Form9) {
            m_ctx.Form9->setWindowTitle(
                QStringLiteral("Пожалуйста, подождите. Идёт загрузка обновления..."));
            m_ctx.Form9->Label1->setText(QStringLiteral("Загрузка модуля обновления"));
            m_ctx.Form9->show();
            m_ctx.Form9->setEnabled(true);
        }
        const QString exePath = kBase + installerName();
        const NetResult exe = net->get(net->contentUrl(exePath), kMaxInstallerBytes);
        if (!exe.ok) {
            qWarning("installer: %s", qPrintable(exe.error));
            throw Failed{};
        }
        const NetResult sig =
            net->get(net->contentUrl(exePath + QStringLiteral(".sig")), kMaxSignatureBytes);
        if (!sig.ok) {
            qWarning("installer signature: %s", qPrintable(sig.error));
            throw Failed{};
        }
        if (!saveFile(installerPath(), exe.body) || !saveFile(signaturePath(), sig.body))
            throw Failed{};
        closeWaitWindow();
        if (!ShowNetMessage(NetMsgKind::Question, QStringLiteral("Подтверждение обновления"),
                            QStringLiteral("Скачивание обновления завершено. Установить обновление?")))
            return;
        // The copy on disk is what will run, so that is what is checked.
        bool okExe = false, okSig = false;
        const QByteArray data = readWhole(installerPath(), kMaxInstallerBytes, &okExe);
        const QByteArray signature = readWhole(signaturePath(), kMaxSignatureBytes, &okSig);
        if (!okExe || !okSig ||
            !VerifyInstallerSignature(data, signature, m_ctx.publisherKeyHex)) {
            qWarning("installer: signature does not verify; not started");
            ShowNetMessage(NetMsgKind::Error, authFailedCaption(), authFailedText());
            return;
        }
        if (!QFile::setPermissions(installerPath(),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            ShowNetMessage(NetMsgKind::Error, authFailedCaption(), authFailedText());
            return;
        }
        if (m_ctx.closeMainWindow && !m_ctx.closeMainWindow())
            return;
        if (!m_ctx.startInstaller(installerPath()))
            qWarning("installer could not be started");
    } catch (const Failed &) {
        closeWaitWindow();
        ShowNetMessage(NetMsgKind::Error, kCaption,
                       QStringLiteral("В процессе проверки обновлений возникла ошибка. "
                                      "Проверьте соединение с интернетом."));
    }
}
