#pragma once
// One station per data folder: the running station listens on a local
// socket beside its instance marker; a second start asks it to bring its
// window to the front and ends.

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

class FrontRequestServer : public QObject
{
    Q_OBJECT
public:
    // Listens on socketPath (any stale socket left by a crash is replaced).
    explicit FrontRequestServer(const QString &socketPath, QObject *parent = nullptr);
    bool isListening() const;
    // The window brought to the front on request.
    void setWindow(QWidget *window);

signals:
    void frontRequested();

private:
    void onConnection();
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_window;
};

// Asks the station listening on socketPath to come to the front; true when
// it confirmed within timeoutMs.
bool RequestFront(const QString &socketPath, int timeoutMs = 3000);

// Socket path that goes with the instance marker of prDataDir.
QString FrontRequestSocketPath(const QString &prDataDir);

// Shows, raises and activates a window, also when it is minimised.
void BringToFront(QWidget *window);
