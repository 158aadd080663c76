// Length of wav and mp3 files read from the files themselves.
#include "AudioTestUtil.h"
#include "MediaLength.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace audiotest;

class TestMediaLength : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    QString encode(const QString &name, double seconds, const QStringList &lameArgs, int rate = 44100)
    {
        const QString wav = dir.filePath(name + QStringLiteral(".wav"));
        const QString mp3 = dir.filePath(name);
        int rc = -1;
        run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                    QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                    QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")},
            &rc);
        if (rc != 0)
            return {};
        run(QStringLiteral("lame"), QStringList{QStringLiteral("--quiet")} + lameArgs + QStringList{wav, mp3}, &rc);
        return rc == 0 ? mp3 : QString();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
            QSKIP("needs sox and lame");
    }

    void lengths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QStringList>("lame");
        QTest::addColumn<int>("rate");
        QTest::newRow("constant bit rate with Info frame") << "cbr.mp3" << 3.0 << QStringList{"-b", "128"} << 44100;
        QTest::newRow("no Info frame: frames counted") << "notag.mp3" << 3.0 << QStringList{"-b", "64", "-t"} << 44100;
        QTest::newRow("variable bit rate (Xing)") << "vbr.mp3" << 5.0 << QStringList{"-V", "4"} << 44100;
        QTest::newRow("ID3v2 tag in front") << "id3.mp3" << 2.0
                                            << QStringList{"-b", "96", "--add-id3v2", "--tt", "Мелодия"} << 44100;
        QTest::newRow("MPEG-2 at 22.05 kHz") << "low.mp3" << 2.0 << QStringList{"-b", "32"} << 22050;
        QTest::newRow("48 kHz") << "48k.mp3" << 4.0 << QStringList{"-b", "128", "-t"} << 48000;
    }
    void lengths()
    {
        QFETCH(QString, name);
        QFETCH(double, seconds);
        QFETCH(QStringList, lame);
        QFETCH(int, rate);
        const QString mp3 = encode(name, seconds, lame, rate);
        QVERIFY(!mp3.isEmpty());
        QString why;
        const auto ms = MediaFileLengthMs(mp3, &why);
        QVERIFY2(ms, qPrintable(why));
        // Encoder delay and padding add a few frames (26 ms each).
        QVERIFY2(*ms >= seconds * 1000 - 5 && *ms <= seconds * 1000 + 100, qPrintable(QString::number(*ms)));
    }

    void wavFromHeader()
    {
        const QString wav = dir.filePath(QStringLiteral("a.wav"));
        QVERIFY(makeTone(wav, 1.5, 440));
        QCOMPARE(MediaFileLengthMs(wav), 1500);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("just some text, no audio frames in here at all");
        QTest::newRow("lone sync word") << QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(30, 'x');
        QTest::newRow("broken RIFF") << QByteArray("RIFF\x10\x00\x00\x00WAVEjunk", 16);
    }
    void refused()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(QStringLiteral("bad.mp3"));
        QFile::remove(path);
        if (!bytes.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QString why;
        QVERIFY(!MediaFileLengthMs(path, &why));
        QVERIFY(!why.isEmpty());
    }

    void cutShortCountsWhatIsThere()
    {
        const QString mp3 = encode(QStringLiteral("cut.mp3"), 4.0, {QStringLiteral("-b"), QStringLiteral("64"), QStringLiteral("-t")});
        QVERIFY(!mp3.isEmpty());
        QFile f(mp3);
        QVERIFY(f.resize(f.size() / 2));
        const auto ms = MediaFileLengthMs(mp3);
        QVERIFY(ms);
        QVERIFY2(*ms >= 1900 && *ms <= 2100, qPrintable(QString::number(*ms)));
    }
};

QTEST_GUILESS_MAIN(TestMediaLength)
#include "tst_medialength.moc"
