#include "FrontRequest.h"

#include "InstanceMarker.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

namespace {
const QByteArray kRequest = "front\n";
const QByteArray kReply = "ok\n";
} // namespace

FrontRequestServer::FrontRequestServer(const QString &socketPath, QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller holds the instance marker, so a socket file there is stale.
    QLocalServer::removeServer(socketPath);
    if (!m_server->listen(socketPath))
        qWarning("front request: cannot listen on %s: %s", qPrintable(socketPath),
                 qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &FrontRequestServer::onConnection);
}

bool FrontRequestServer::isListening() const
{
    return m_server->isListening();
}

void FrontRequestServer::setWindow(QWidget *window)
{
    m_window = window;
}

void FrontRequestServer::onConnection()
{
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QLocalSocket::readyRead, this, [this, s] {
            // one short line; anything else is dropped
            if (s->bytesAvailable() > 64) {
                s->abort();
                return;
            }
            if (!s->canReadLine())
                return;
            if (s->readLine() == kRequest) {
                if (m_window)
                    BringToFront(m_window);
                emit frontRequested();
                s->write(kReply);
                s->flush();
            }
            s->disconnectFromServer();
        });
    }
}

bool RequestFront(const QString &socketPath, int timeoutMs)
{
    QLocalSocket s;
    s.connectToServer(socketPath);
    if (!s.waitForConnected(timeoutMs))
        return false;
    s.write(kRequest);
    if (!s.waitForBytesWritten(timeoutMs))
        return false;
    while (!s.canReadLine()) {
        if (!s.waitForReadyRead(timeoutMs))
            return false;
    }
    return s.readLine() == kReply;
}

QString FrontRequestSocketPath(const QString &prDataDir)
{
    return StationMarkerPath(prDataDir) + QStringLiteral(".sock");
}

void BringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
