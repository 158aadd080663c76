// The WAV writer keeps a valid file at every moment; the length routines read
// it back and fail with the old messages.
#include "AudioErrors.h"
#include "WavFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray header(const char *riff, quint32 riffSize, const char *wave, quint16 tag, quint16 ch,
                  quint32 rate, quint16 bits, quint32 dataSize, bool withData = true)
{
    QByteArray h;
    QDataStream s(&h, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData(riff, 4);
    s << riffSize;
    s.writeRawData(wave, 4);
    s.writeRawData("fmt ", 4);
    s << quint32(16) << tag << ch << rate << quint32(rate * ch * bits / 8) << quint16(ch * bits / 8) << bits;
    if (withData) {
        s.writeRawData("data", 4);
        s << dataSize;
    }
    return h;
}
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestWavFile : public QObject
{
    Q_OBJECT
private slots:
    void headerValidWhileWriting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        WavWriter w;
        QVERIFY(w.open(path, 44100));
        // Right after opening: a valid file with no samples.
        auto info = ReadWavInfo(path);
        QVERIFY(info);
        QCOMPARE(info->dataBytes, 0);
        QCOMPARE(info->dataOffset, 44);

        std::vector<qint16> block(4410, 1000);
        QVERIFY(w.write(block.data(), qint64(block.size() * 2)));
        // Before the header is rewritten the reader still sees a valid file
        // holding what the header counts.
        info = ReadWavInfo(path);
        QVERIFY(info);
        QCOMPARE(info->dataBytes, 0);
        QVERIFY(w.updateHeader());
        info = ReadWavInfo(path);
        QCOMPARE(info->dataBytes, 8820);
        QCOMPARE(info->lengthMs(), 100);
        QVERIFY(w.write(block.data(), qint64(block.size() * 2)));
        QVERIFY(w.close());
        info = ReadWavInfo(path);
        QCOMPARE(info->dataBytes, 17640);
        QCOMPARE(info->sampleRate, 44100);
        QCOMPARE(info->channels, 1);
        QCOMPARE(info->bitsPerSample, 16);
        QCOMPARE(info->blockAlign, 2);
        QCOMPARE(QFileInfo(path).size(), 44 + 17640);
        // RIFF size = file size - 8.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray h = f.read(8);
        QCOMPARE(qFromLittleEndian<quint32>(h.constData() + 4), quint32(44 + 17640 - 8));
    }

    void createNewWaveReplacesFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Answer1.wav"));
        writeFile(path, QByteArray(100000, 'x'));
        QVERIFY(CreateNewWaveFile(path));
        const auto info = ReadWavInfo(path);
        QVERIFY(info);
        QVERIFY(info->lengthMs() <= 1);
        QVERIFY(QFileInfo(path).size() < 200);
        QVERIFY(!CreateNewWaveFile(dir.filePath(QStringLiteral("no/such/dir/a.wav"))));
    }

    void readerRejectsBadFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, this is not a wave file at all.......");
        QTest::newRow("not RIFF") << header("RIFX", 36, "WAVE", 1, 1, 44100, 16, 0);
        QTest::newRow("not WAVE") << header("RIFF", 36, "AVI ", 1, 1, 44100, 16, 0);
        QTest::newRow("compressed") << header("RIFF", 36, "WAVE", 2, 1, 44100, 16, 0);
        QTest::newRow("no data chunk") << header("RIFF", 36, "WAVE", 1, 1, 44100, 16, 0, false);
        QTest::newRow("zero channels") << header("RIFF", 36, "WAVE", 1, 0, 44100, 16, 0);
        QTest::newRow("zero rate") << header("RIFF", 36, "WAVE", 1, 1, 0, 16, 0);
        // Only the first bytes of a format chunk are read, whatever size it
        // claims: here it would swallow the rest of the file.
        QTest::newRow("format chunk claiming 4 GB")
            << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt \xf0\xff\xff\xff", 20)
                   + header("RIFF", 36, "WAVE", 1, 1, 44100, 16, 0).mid(20);
    }
    void readerRejectsBadFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.wav"));
        writeFile(path, bytes);
        QString why;
        QVERIFY(!ReadWavInfo(path, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY_THROWS_EXCEPTION(EMyMCIException, GetWaveLength(path));
        try {
            GetWaveLength(path);
        } catch (const EMyMCIException &e) {
            QCOMPARE(e.message(), QStringLiteral("Open Failed"));
        }
    }

    void lengthOfFile_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<quint32>("dataBytes");
        QTest::addColumn<quint32>("headerBytes");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("5.9 s at 44.1 kHz") << 44100u << 44100u * 2 * 59 / 10 << 44100u * 2 * 59 / 10 << qint64(5900);
        QTest::newRow("65 s at 48 kHz") << 48000u << 48000u * 2 * 65 << 48000u * 2 * 65 << qint64(65000);
        // A file cut short (crash before the last header update the other
        // way round): the length counts only what the file holds.
        QTest::newRow("header claims more than the file holds") << 44100u << 88200u << 176400u << qint64(1000);
    }
    void lengthOfFile()
    {
        QFETCH(quint32, rate);
        QFETCH(quint32, dataBytes);
        QFETCH(quint32, headerBytes);
        QFETCH(qint64, ms);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("len.wav"));
        writeFile(path, header("RIFF", 36 + headerBytes, "WAVE", 1, 1, rate, 16, headerBytes)
                            + QByteArray(int(dataBytes), '\0'));
        QCOMPARE(GetWaveLength(path), ms);
        QCOMPARE(MciDeviceId(), quint16(0));
    }

    void mciRoutinesWithoutDevice()
    {
        CloseMedia();
        QCOMPARE(MciDeviceId(), quint16(0));
        SetMediaTimeFormat(); // nothing open: nothing happens
        CloseMedia();
        QCOMPARE(GetMediaStatus(MCI_STATUS_LENGTH), 0);
    }

    void missingFileFailsToOpen()
    {
        QTemporaryDir dir;
        try {
            GetWaveLength(dir.filePath(QStringLiteral("Answer3.wav")));
            QFAIL("no exception");
        } catch (const EMyMCIException &e) {
            QCOMPARE(e.message(), QStringLiteral("Open Failed"));
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Open Failed"));
        }
    }
};

QTEST_GUILESS_MAIN(TestWavFile)
#include "tst_wavfile.moc"
