#include "LoadingWindow.h"

#include "NetMessages.h"
#include "PackListEntries.h"
#include "PackStore.h"
#include "WindowHold.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kBuiltIn = QStringLiteral("0");
const QString kNoConnectionCaption = QStringLiteral("Отсутсвует соединение с сервером");
const QString kNoConnectionText = QStringLiteral("Отсутсвует соединение с сетью интернет. Файл вариантов "
                                                 "заданий не был загружен ранее, программа будет закрыта");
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

LoadingWindow::~LoadingWindow() = default;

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

void LoadingWindow::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    // Nothing waits on this thread, so the loading may begin as soon as the
    // window is on screen.
    if (m_startWhenPainted) {
        m_startWhenPainted = false;
        QTimer::singleShot(0, this, &LoadingWindow::loadVariants);
    }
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
    m_startWhenPainted = true;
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

QString LoadingWindow::packFile(const QString &pack, int k) const
{
    return PackFilePath(m_ctx.dataDir, pack, k);
}

void LoadingWindow::enableMainAndClose()
{
    releaseMainWindow();
    closeWindow();
}

void LoadingWindow::fillLists()
{
    if (QFileInfo::exists(PackListPath(m_ctx.dataDir)))
        emit variantsLoaded();
}

void LoadingWindow::terminateProgram()
{
    if (m_ctx.terminate)
        m_ctx.terminate();
}

void LoadingWindow::showProgress(const QString &pack, bool builtIn)
{
    statusLabel->setText(QStringLiteral("Загрузка пакета ЕГЭ: ") + pack);
    show();
    if (!builtIn)
        disableMainWindow();
    setEnabled(true);
}

void LoadingWindow::loadVariants()
{
    loadTimer->stop();
    m_startWhenPainted = false;
    if (m_running)
        return;
    m_running = true;
    m_badVariants.clear();
    if (!m_ctx.net) {
        firstProbe(false);
        return;
    }
    // setting.ini is read once for the whole sequence.
    m_op.emplace(m_ctx.net);
    NetRequest *probe = m_ctx.net->NetChecking();
    connect(probe, &NetRequest::finished, this, [this](const NetResult &r) { firstProbe(r.ok); });
    // The content server's connection is made while the probe runs; no
    // request goes there before the probe has succeeded.
    m_ctx.net->connectAhead(m_ctx.net->contentUrl(QStringLiteral("/")));
}

void LoadingWindow::firstProbe(bool online)
{
    if (online) {
        emit variantsCleared();
        m_download = new PackDownload(m_ctx.net, m_ctx.dataDir, this);
        connect(m_download, &PackDownload::packStarted, this, &LoadingWindow::showProgress);
        connect(m_download, &PackDownload::finished, this, &LoadingWindow::downloaded);
        m_download->start();
        return;
    }
    releaseMainWindow();
    closeWindow();
    if (!QFileInfo::exists(packFile(kBuiltIn, 0))) {
        offlineWithoutBuiltIn();
        return;
    }
    emit surnameFocusWanted();
    listInstalled();
}

void LoadingWindow::offlineWithoutBuiltIn()
{
    ShowNetMessage(NetMsgKind::Error, kNoConnectionCaption, kNoConnectionText);
    terminateProgram();
    end();
}

void LoadingWindow::downloaded(const PackDownload::Result &result)
{
    m_badVariants = m_download->badVariants();
    m_download->deleteLater();
    m_download = nullptr;
    switch (result.kind) {
    case PackDownload::Result::Done:
        enableMainAndClose();
        listInstalled();
        return;
    case PackDownload::Result::NoList:
        releaseMainWindow();
        closeWindow();
        ShowNetMessage(NetMsgKind::Error, QStringLiteral("Ошибка загрузки пакетов"),
                       QStringLiteral("Во время загрузки пакетов вариантов произошла ошибка."));
        terminateProgram();
        end();
        return;
    case PackDownload::Result::Failed:
        failedPartWay(result);
        return;
    }
}

void LoadingWindow::listInstalled()
{
    fillLists();
    if (!m_badVariants.isEmpty()) {
        ShowNetMessage(NetMsgKind::Error, failureCaption(), badVariantText(m_badVariants));
        emit surnameFocusWanted();
    }
    if (!m_ctx.net) {
        secondProbe(false);
        return;
    }
    NetRequest *probe = m_ctx.net->NetChecking();
    connect(probe, &NetRequest::finished, this, [this](const NetResult &r) { secondProbe(r.ok); });
}

void LoadingWindow::secondProbe(bool online)
{
    if (online) {
        // A window still held by the update check gets the focus when the
        // check lets it go.
        if (!m_ctx.mainWindow || m_ctx.mainWindow->isEnabled() || WindowHeld(m_ctx.mainWindow))
            emit surnameFocusWanted();
    } else {
        enableMainAndClose();
        emit surnameFocusWanted();
    }
    end();
}

void LoadingWindow::failedPartWay(const PackDownload::Result &f)
{
    qWarning("pack download failed: %s", qPrintable(f.why));
    enableMainAndClose();
    if (!QFileInfo::exists(packFile(kBuiltIn, 0))) {
        // Not even the built-in pack: the station cannot run.
        if (f.badBody)
            ShowNetMessage(NetMsgKind::Error, failureCaption(), builtInBadText());
        else if (f.cut)
            ShowNetMessage(NetMsgKind::Error, failureCaption(), builtInCutText());
        else
            ShowNetMessage(NetMsgKind::Error, kNoConnectionCaption, kNoConnectionText);
        terminateProgram();
        end();
        return;
    }
    fillLists();
    emit surnameFocusWanted();
    QString text = f.cut ? cutText() : failureText();
    if (!m_badVariants.isEmpty())
        text += u' ' + badVariantText(m_badVariants);
    ShowNetMessage(NetMsgKind::Error, failureCaption(), text);
    emit surnameFocusWanted();
    end();
}

void LoadingWindow::end()
{
    m_op.reset();
    m_running = false;
    emit finished();
}
