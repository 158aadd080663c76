// The header walk of WavHeader.h over bytes in memory: what it states of
// the chunks it found, and what it had read when it stops.

#include "WavHeader.h"

#include <QBuffer>
#include <QtTest>

namespace {

QByteArray le(quint32 v, int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

QByteArray chunk(const char *id, quint32 statedSize, const QByteArray &body)
{
    return QByteArray(id, 4) + le(statedSize, 4) + body;
}

QByteArray fmt16(quint16 channels = 1)
{
    return le(1, 2) + le(channels, 2) + le(44100, 4) + le(44100 * 2 * channels, 4) + le(2 * channels, 2)
           + le(16, 2);
}

QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le(quint32(4 + chunks.size()), 4) + "WAVE" + chunks;
}

} // namespace

class TestWavHeader : public QObject {
    Q_OBJECT
private slots:
    void walk_data();
    void walk();
};

void TestWavHeader::walk_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("problem"); // -1: read
    QTest::addColumn<qint64>("formatBytes");
    QTest::addColumn<qint64>("statedData");
    QTest::addColumn<qint64>("data");

    const QByteArray samples(100, '\x01');
    QTest::newRow("plain") << riff(chunk("fmt ", 16, fmt16()) + chunk("data", 100, samples)) << -1
                           << qint64(16) << qint64(100) << qint64(100);
    QTest::newRow("data cut short") << riff(chunk("fmt ", 16, fmt16()) + chunk("data", 1000, samples)) << -1
                                    << qint64(16) << qint64(1000) << qint64(100);
    QTest::newRow("data size not written") << riff(chunk("fmt ", 16, fmt16()) + chunk("data", 0, samples))
                                           << -1 << qint64(16) << qint64(0) << qint64(0);
    QTest::newRow("odd chunk padded")
        << riff(chunk("fmt ", 16, fmt16()) + chunk("LIST", 3, "abc" + QByteArray(1, '\0'))
                + chunk("data", 100, samples))
        << -1 << qint64(16) << qint64(100) << qint64(100);
    // when it stops, what it had read is given too
    QTest::newRow("no data chunk") << riff(chunk("fmt ", 16, fmt16(2))) << int(WavHeaderProblem::NoData)
                                   << qint64(16) << qint64(0) << qint64(0);
    QTest::newRow("chunk past the end")
        << riff(chunk("fmt ", 16, fmt16()) + chunk("JUNK", 60000, "xyz")) << int(WavHeaderProblem::NoData)
        << qint64(16) << qint64(0) << qint64(0);
    QTest::newRow("format past the end")
        << riff(chunk("fmt ", 4000, fmt16())) << int(WavHeaderProblem::NoData) << qint64(4000) << qint64(0)
        << qint64(0);
    QTest::newRow("no format chunk") << riff(chunk("LIST", 4, "abcd")) << int(WavHeaderProblem::NoData)
                                     << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("format of 14 bytes")
        << riff(chunk("fmt ", 14, fmt16().left(14))) << int(WavHeaderProblem::BadFormatChunk) << qint64(0)
        << qint64(0) << qint64(0);
    QTest::newRow("data first") << riff(chunk("data", 100, samples) + chunk("fmt ", 16, fmt16()))
                                << int(WavHeaderProblem::DataBeforeFormat) << qint64(0) << qint64(0)
                                << qint64(0);
    QTest::newRow("not RIFF") << QByteArray("RIFX\0\0\0\0WAVE", 12) << int(WavHeaderProblem::NotRiffWave)
                              << qint64(0) << qint64(0) << qint64(0);
}

void TestWavHeader::walk()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, problem);
    QFETCH(qint64, formatBytes);
    QFETCH(qint64, statedData);
    QFETCH(qint64, data);
    QBuffer buffer;
    buffer.setData(bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    WavHeaderProblem found{};
    WavInfo seen;
    const std::optional<WavInfo> info = ReadWavHeader(buffer, &found, &seen);
    QCOMPARE(info.has_value(), problem < 0);
    const WavInfo &got = info ? *info : seen;
    if (!info)
        QCOMPARE(int(found), problem);
    QCOMPARE(got.formatBytes, formatBytes);
    if (formatBytes > 0) {
        QCOMPARE(got.formatOffset, qint64(20));
        QCOMPARE(got.sampleRate, 44100);
    }
    QCOMPARE(got.statedDataBytes, statedData);
    QCOMPARE(got.dataBytes, data);
    if (info) {
        QVERIFY(info->dataOffset + info->dataBytes <= bytes.size());
        QCOMPARE(buffer.pos(), info->dataOffset); // left at the first sample byte
    }
}

QTEST_GUILESS_MAIN(TestWavHeader)
#include "tst_wavheader.moc"
