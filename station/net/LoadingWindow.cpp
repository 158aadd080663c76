#include "LoadingWindow.h"

#include "NetClient.h"
#include "NetMessages.h"
#include "PackStore.h"
#include "Param.h"
#include "VariantFormat.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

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

bool GrantUsersAccess(const QString &packFile)
{
    const QByteArray path = QFile::encodeName(packFile);
    if (const group *users = getgrnam("users"))
        (void)::chown(path.constData(), static_cast<uid_t>(-1), users->gr_gid);
    return ::chmod(path.constData(), S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH) == 0;
}

TForm5::TForm5(const LoadingContext &context, QWidget *parent)
    : QDialog(parent ? parent : context.mainWindow,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ctx(context)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Загрузка..."));
    Label1 = new QLabel(QStringLiteral("Загрузка вариантов заданий ЕГЭ..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(QStringLiteral("Label1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TForm5::Timer1Timer);
    if (!m_ctx.terminate) {
        QPointer<QWidget> main = m_ctx.mainWindow;
        m_ctx.terminate = [main] {
            if (main)
                main->close();
            QCoreApplication::exit(0);
        };
    }
}

QString TForm5::failureCaption()
{
    return QStringLiteral("Ошибка загрузки пакетов");
}

QString TForm5::failureText()
{
    return QStringLiteral("Во время загрузки пакетов вариантов произошла ошибка. "
                          "Программа продолжит работу с уже загруженными вариантами.");
}

void TForm5::closeEvent(QCloseEvent *event)
{
    // Closing from outside is refused; the steps close the window with
    // closeWindow().
    event->ignore();
}

void TForm5::closeWindow()
{
    QDialog::done(QDialog::Rejected);
}

void TForm5::StartLoading()
{
    disableMainWindow();
    show();
    Timer1->start();
}

void TForm5::disableMainWindow()
{
    if (m_ctx.mainWindow)
        m_ctx.mainWindow->setEnabled(false);
    // A window child stays usable under a disabled parent only when enabled
    // explicitly.
    setEnabled(true);
}

QString TForm5::relativePackFile(const QString &pack, int k)
{
    return QStringLiteral("Variants\\EGE\\Pack%1\\%2.vrfp").arg(pack).arg(k);
}

QString TForm5::packFolder(const QString &pack) const
{
    return m_ctx.dataDir + QStringLiteral("Variants/EGE/Pack") + pack + u'/';
}

QString TForm5::packFile(const QString &pack, int k) const
{
    return packFolder(pack) + QString::number(k) + QStringLiteral(".vrfp");
}

void TForm5::focusSurname()
{
    if (m_ctx.Edit1)
        m_ctx.Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm5::enableMainAndClose()
{
    if (m_ctx.mainWindow)
        m_ctx.mainWindow->setEnabled(true);
    closeWindow();
}

void TForm5::fillLists()
{
    if (!QFileInfo::exists(PackListPath(m_ctx.dataDir)))
        return;
    if (m_ctx.ComboBox1)
        SetListInComboBox(m_ctx.ComboBox1, m_ctx.SpeedButton16, m_ctx.dataDir);
    if (m_ctx.lstPack)
        SetVariantList(*m_ctx.lstPack, m_ctx.dataDir);
}

void TForm5::terminateProgram()
{
    if (m_ctx.terminate)
        m_ctx.terminate();
}

void TForm5::Timer1Timer()
{
    Timer1->stop();
    if (m_ctx.net && m_ctx.net->NetChecking()) {
        if (!DownloadVariants())
            return;
    } else if (QFileInfo::exists(packFile(QStringLiteral("0"), 0))) {
        if (m_ctx.mainWindow)
            m_ctx.mainWindow->setEnabled(true);
        closeWindow();
        focusSurname();
    } else {
        closeWindow();
        ShowNetMessage(NetMsgKind::Error, QStringLiteral("Отсутсвует соединение с сервером"),
                       QStringLiteral("Отсутсвует соединение с сетью интернет. Файл вариантов "
                                      "заданий не был загружен ранее, программа будет закрыта"));
        terminateProgram();
        return;
    }
    fillLists();
    const bool online = m_ctx.net && m_ctx.net->NetChecking();
    if (online) {
        if (!m_ctx.mainWindow || m_ctx.mainWindow->isEnabled())
            focusSurname();
    } else {
        enableMainAndClose();
        focusSurname();
    }
}

void TForm5::showProgress(const QString &pack)
{
    Label1->setText(QStringLiteral("Загрузка пакета ЕГЭ: ") + pack);
    Label1->repaint();
    show();
    setEnabled(true);
}

void TForm5::fetchVariant(const QString &pack, int k)
{
    const QString url = QStringLiteral("/VemloEGEOGE/EGE/Pack%1/%2.vrf").arg(pack).arg(k);
    const NetResult r = m_ctx.net->get(m_ctx.net->contentUrl(url), kMaxVariantFileSize);
    if (!r.ok)
        throw Failed{QStringLiteral("%1: %2").arg(url, r.error)};
    // The variant lands in a temporary file that is renamed into place; the
    // pack file is written the same way, so a cut never leaves half a file.
    const QString vrf = packFolder(pack) + QString::number(k) + QStringLiteral(".vrf");
    QSaveFile out(vrf);
    if (!out.open(QIODevice::WriteOnly) || out.write(r.body) != r.body.size() || !out.commit())
        throw Failed{QStringLiteral("cannot write %1").arg(vrf)};
    const QString vrfp = packFile(pack, k);
    try {
        PackVariantFile(vrf, vrfp);
    } catch (const VariantError &e) {
        QFile::remove(vrf);
        throw Failed{e.message()};
    }
    GrantUsersAccess(vrfp);
    QFile::remove(vrf);
}

void TForm5::appendEmptyLine()
{
    QFile f(PackListPath(m_ctx.dataDir));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write("\r\n");
}

void TForm5::writePackList(const QString &pack, bool builtIn)
{
    const QString list = PackListPath(m_ctx.dataDir);
    const QString section = kSectionPrefix + pack;
    IniWriteString(list, kList, section, QStringLiteral("Pack") + pack);
    if (builtIn) {
        if (!QFileInfo::exists(packFile(pack, 0)))
            appendEmptyLine();
        IniWriteString(list, section, QStringLiteral("Вариант 0"), relativePackFile(pack, 0));
        return;
    }
    appendEmptyLine();
    for (int k = 1; k <= 5; ++k)
        IniWriteString(list, section, QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack),
                       relativePackFile(pack, k));
}

void TForm5::failedPartWay(const QString &why)
{
    qWarning("pack download failed: %s", qPrintable(why));
    enableMainAndClose();
    if (!QFileInfo::exists(packFile(QStringLiteral("0"), 0))) {
        // Not even the built-in pack: the station cannot run.
        ShowNetMessage(NetMsgKind::Error, QStringLiteral("Отсутсвует соединение с сервером"),
                       QStringLiteral("Отсутсвует соединение с сетью интернет. Файл вариантов "
                                      "заданий не был загружен ранее, программа будет закрыта"));
        terminateProgram();
        return;
    }
    fillLists();
    focusSurname();
    ShowNetMessage(NetMsgKind::Error, failureCaption(), failureText());
    focusSurname();
}

bool TForm5::DownloadVariants()
{
    if (m_ctx.ComboBox1)
        m_ctx.ComboBox1->clear();
    try {
        if (!QDir().mkpath(packFolder(QStringLiteral("0"))))
            throw Failed{QStringLiteral("cannot create %1").arg(packFolder(QStringLiteral("0")))};
        m_ctx.net->SetContentServerHeaders();
        if (!QFileInfo::exists(packFile(QStringLiteral("0"), 0))) {
            showProgress(QStringLiteral("0"));
            fetchVariant(QStringLiteral("0"), 0);
            writePackList(QStringLiteral("0"), true);
        }

        const NetResult list = m_ctx.net->postForm(
            m_ctx.net->contentUrl(QStringLiteral("/VemloEGEOGE/auto.php")),
            {{QStringLiteral("TypeRequest"), QStringLiteral("GetListVarPackEGE")},
             {QStringLiteral("RegLogin"), m_ctx.net->login()}},
            kMaxListBytes);
        if (!list.ok)
            throw Failed{QStringLiteral("pack list: %1").arg(list.error)};
        const QString text = QString::fromUtf8(list.body);
        if (!text.contains(QStringLiteral("<list>"))) {
            closeWindow();
            ShowNetMessage(NetMsgKind::Error, QStringLiteral("Ошибка загрузки пакетов"),
                           QStringLiteral("Во время загрузки пакетов вариантов произошла ошибка."));
            terminateProgram();
            return false;
        }
        for (const QString &pack : ParsePackList(text)) {
            if (!QDir().mkpath(packFolder(pack)))
                throw Failed{QStringLiteral("cannot create %1").arg(packFolder(pack))};
            showProgress(pack);
            disableMainWindow();
            for (int k = 1; k <= 5; ++k)
                if (!QFileInfo::exists(packFile(pack, k)))
                    fetchVariant(pack, k);
            writePackList(pack, false);
        }
    } catch (const Failed &f) {
        failedPartWay(f.why);
        return false;
    }
    enableMainAndClose();
    return true;
}
