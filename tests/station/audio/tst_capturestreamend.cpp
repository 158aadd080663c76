// The capture stream ends with the application object: once it is
// destroyed, the stream has stopped and its connection to the sound server
// is closed, before any exit-time destructor runs. A later application
// starts the stream anew and ends it the same way.
#include "AudioTestUtil.h"
#include "CaptureStream.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

// Whether the sound server has a client of this process named `name`.
bool serverHasOwnClient(const QString &name)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QStringList blocks = audiotest::pactl({QStringLiteral("list"), QStringLiteral("clients")})
                                   .split(QStringLiteral("Client #"));
    for (const QString &block : blocks)
        if (block.contains(QStringLiteral("application.name = \"%1\"").arg(name))
            && block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
            return true;
    return false;
}

} // namespace

class TestCaptureStreamEnd : public QObject {
    Q_OBJECT
private slots:
    void stopsWithTheApplication()
    {
        REQUIRE_TEST_ENV();
        const QString client = QStringLiteral("VemloEGE capture");
        // made before the application, as a test's own stream may be
        CaptureStream stream;
        for (int round = 1; round <= 2; ++round) {
            {
                int argc = 1;
                char name[] = "tst_audio_capturestreamend";
                char *argv[] = {name, nullptr};
                QCoreApplication app(argc, argv);
                QString why;
                QVERIFY2(stream.start(&why), qPrintable(why));
                QVERIFY(serverHasOwnClient(client));
            }
            QVERIFY2(!stream.isRunning(), qPrintable(QString::number(round)));
            // the server lets the closed connection go on its own time
            QTRY_VERIFY_WITH_TIMEOUT(!serverHasOwnClient(client), 5000);
        }
    }
};

QTEST_APPLESS_MAIN(TestCaptureStreamEnd)
#include "tst_capturestreamend.moc"
