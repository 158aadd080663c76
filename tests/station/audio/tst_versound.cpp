// The sound-check dialog: record, play, stop and close, on the private sound
// server, and what it says about each recording.
#include "AnswerRecorder.h"
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "MediaPlayer.h"
#include "MessageSink.h"
#include "SoundTestMain.h"
#include "VerSound.h"
#include "WavFile.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace audiotest;

namespace {
const QString kSilent = QStringLiteral("Запись почти не слышна: проверьте микрофон и громкость записи");
const QString kClipped = QStringLiteral("Запись с перегрузкой: говорите тише или уменьшите громкость записи");
const QString kFine = QStringLiteral("Запись в порядке");
const QString kUnreadable = QStringLiteral("Не удалось проверить запись: файл записи не читается");

// sox with repeatable dither, 44100 Hz 16-bit mono out.
bool sox(const QStringList &args)
{
    int rc = -1;
    run(QStringLiteral("sox"), QStringList{QStringLiteral("-R")} + args, &rc);
    return rc == 0;
}

// A student saying "text" into the microphone, in a recording of about six
// seconds, at `volume` of espeak-ng's level.
bool makeSaying(const QTemporaryDir &dir, const QString &out, const QString &text, double volume)
{
    const QString said = dir.filePath(QStringLiteral("said.wav"));
    int rc = -1;
    run(QStringLiteral("espeak-ng"),
        {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), said, text}, &rc);
    return rc == 0
           && sox({said, QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                   QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), out,
                   QStringLiteral("vol"), QString::number(volume), QStringLiteral("pad"),
                   QStringLiteral("0.5"), QStringLiteral("3.4")});
}

QString describe(const QString &wav)
{
    QString error;
    const auto f = speech::AnalyseWavFile(wav, &error);
    if (!f)
        return error;
    return QStringLiteral("length %1 ms, voiced %2 ms, clipped %3 %, floor %4 dBFS, peak %5 dBFS")
        .arg(f->lengthMs)
        .arg(f->voicedMs)
        .arg(f->clippedShare * 100, 0, 'f', 2)
        .arg(f->noiseFloorDbfs, 0, 'f', 1)
        .arg(f->peakDbfs, 0, 'f', 1);
}
} // namespace

class TestVerSound : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
    QStringList errors;
    const QString mic = QStringLiteral("micfeed.monitor");

private slots:
    void initTestCase()
    {
        REQUIRE_TEST_ENV();
        SetAudioMessageHandler([this](QMessageBox::Icon, const QString &, const QString &t) { errors << t; });
        pactl({QStringLiteral("set-default-source"), QStringLiteral("micfeed.monitor")});
    }
    void cleanupTestCase()
    {
        SetAudioMessageHandler({});
        if (!qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV"))
            pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    }
    void init() { errors.clear(); }
    void cleanup()
    {
        if (!qEnvironmentVariableIsEmpty("VEMLO_TEST_ENV"))
            pactl({QStringLiteral("set-source-volume"), mic, QStringLiteral("100%")});
    }

    void looksAsDesigned()
    {
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundCheckDialog f(player, tmp.path());
        QCOMPARE(f.windowTitle(), QStringLiteral("Проверка настроек звука"));
        QCOMPARE(f.size(), QSize(417, 160));
        QVERIFY(!f.isModal());
        QVERIFY(f.instructionLabel->text().contains(QStringLiteral("течении  5 секунд")));
        QCOMPARE(f.closeButton->text(), QStringLiteral("Закрыть"));
        QVERIFY(!f.playButton->isEnabled());
        QVERIFY(f.stopButton->isHidden());
        QVERIFY(!f.progressTimer->isActive());
        QCOMPARE(f.tempWavPath(), tmp.path() + QStringLiteral("/temp.wav"));
        QVERIFY(f.verdictLabel->isHidden()); // nothing recorded, nothing to say
        // Scripts and the accessibility bus find the dialog and its controls
        // by these names.
        QCOMPARE(f.objectName(), QStringLiteral("TForm2"));
        const std::pair<QObject *, const char *> named[] = {
            {f.instructionLabel, "Label1"},   {f.verdictLabel, "Label2"},     {f.playButton, "SpeedButton1"},
            {f.recordButton, "SpeedButton2"}, {f.stopButton, "SpeedButton3"}, {f.progressBar, "Gauge1"},
            {f.closeButton, "Button1"},       {f.progressTimer, "Timer1"},
        };
        for (const auto &[object, name] : named) {
            QCOMPARE(object->objectName(), QLatin1String(name));
            QCOMPARE(f.findChild<QObject *>(QLatin1String(name)), object);
        }
    }

    void recordPlayClose()
    {
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundCheckDialog f(player, tmp.path());
        f.show();
        QTest::mouseClick(f.recordButton, Qt::LeftButton);
        QVERIFY(f.RecStart);
        QVERIFY(!f.stopButton->isHidden());
        QVERIFY(!f.playButton->isEnabled());
        QVERIFY(f.recordButton->isEnabled());
        QCOMPARE(f.progressTimer->interval(), 1000);
        QCOMPARE(player.mode(), MediaPlayer::Mode::Recording);
        // Two ticks, then stop: the next tick ends and saves the recording.
        QTRY_COMPARE_WITH_TIMEOUT(f.CountSec, 2, 5000);
        QCOMPARE(f.progressBar->value(), 40);
        QTest::mouseClick(f.stopButton, Qt::LeftButton);
        QCOMPARE(f.CountSec, 5);
        QTRY_VERIFY_WITH_TIMEOUT(!f.RecStart, 3000);
        QVERIFY(f.stopButton->isHidden());
        QVERIFY(f.playButton->isEnabled());
        QVERIFY(!f.progressTimer->isActive());
        const auto info = ReadWavInfo(f.tempWavPath());
        QVERIFY(info);
        QVERIFY2(info->lengthMs() >= 2000 && info->lengthMs() <= 4500, qPrintable(QString::number(info->lengthMs())));

        // Play: the bar shows hundredths of the length and the playback ends by itself.
        QTest::mouseClick(f.playButton, Qt::LeftButton);
        QVERIFY(f.PlayStart);
        QVERIFY(!f.recordButton->isEnabled());
        QVERIFY(!f.stopButton->isHidden());
        QCOMPARE(f.progressTimer->interval(), 100);
        QCOMPARE(f.Percent, int(info->lengthMs() / 100));
        QTRY_VERIFY_WITH_TIMEOUT(f.progressBar->value() >= 20, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.PlayStart, 10000);
        QCOMPARE(f.progressBar->value(), 0);
        QVERIFY(f.stopButton->isHidden());
        QVERIFY(f.playButton->isEnabled());
        QVERIFY(f.recordButton->isEnabled());

        // Close deletes the file and resets the buttons.
        QTest::mouseClick(f.closeButton, Qt::LeftButton);
        QVERIFY(!f.isVisible());
        QVERIFY(!QFileInfo::exists(f.tempWavPath()));
        QVERIFY(!f.playButton->isEnabled());
        f.show();
        QVERIFY(!f.playButton->isEnabled());
        QVERIFY(errors.isEmpty());
    }

    void closeWhileRecording()
    {
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundCheckDialog f(player, tmp.path());
        f.show();
        QTest::mouseClick(f.recordButton, Qt::LeftButton);
        QTest::qWait(300);
        QString savedWhileClosing;
        // The file is saved (a valid WAV) before the close deletes it.
        QObject::connect(player.recorder(), &AnswerRecorder::recordingChanged, &f, [&](bool on) {
            if (!on && ReadWavInfo(f.tempWavPath()))
                savedWhileClosing = f.tempWavPath();
        });
        f.close();
        QCOMPARE(savedWhileClosing, f.tempWavPath());
        QVERIFY(!QFileInfo::exists(f.tempWavPath()));
        QCOMPARE(player.mode(), MediaPlayer::Mode::NotOpen);
        QVERIFY(!f.progressTimer->isActive());
        QVERIFY(!f.RecStart);
        QVERIFY(errors.isEmpty());
    }

    void closeWhilePlaying()
    {
        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundCheckDialog f(player, tmp.path());
        QVERIFY(makeTone(f.tempWavPath(), 3.0, 440));
        f.show();
        f.playButton->setEnabled(true);
        QTest::mouseClick(f.playButton, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), MediaPlayer::Mode::Playing, 3000);
        f.close();
        QCOMPARE(player.mode(), MediaPlayer::Mode::NotOpen);
        QVERIFY(!f.PlayStart);
        QCOMPARE(f.progressBar->value(), 0);
        QVERIFY(!QFileInfo::exists(f.tempWavPath()));
    }

    // What the check says of a recording, measured as the answers are.
    void verdictOfRecordings_data()
    {
        QTest::addColumn<QString>("make");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("line");
        using K = SoundCheckVerdict::Kind;
        QTest::newRow("silence") << "silence" << int(K::Silent) << kSilent;
        QTest::newRow("speech far too quiet") << "quiet speech" << int(K::Silent) << kSilent;
        QTest::newRow("clipped tone") << "clipped tone" << int(K::Clipped) << kClipped;
        QTest::newRow("tone at half scale") << "tone" << int(K::Fine) << kFine;
        // Under the two voiced seconds that make an answer almost silent.
        QTest::newRow("name and class said quickly") << "speech" << int(K::Fine) << kFine;
        QTest::newRow("not a WAV file") << "text" << int(K::Unreadable) << kUnreadable;
        QTest::newRow("no file") << "" << int(K::Unreadable) << kUnreadable;
    }
    void verdictOfRecordings()
    {
        QFETCH(QString, make);
        QFETCH(int, kind);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("temp.wav"));
        const QStringList format{QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                                 QStringLiteral("1"),  QStringLiteral("-b"),    QStringLiteral("16")};
        const QStringList tone{QStringLiteral("synth"), QStringLiteral("6"),   QStringLiteral("sine"),
                               QStringLiteral("440"),   QStringLiteral("vol"), QStringLiteral("0.5")};
        const QString name = QStringLiteral("Иванов Иван, одиннадцатый А");
        if (make.contains(QLatin1String("speech"))
            && QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            QSKIP("needs espeak-ng");
        if (make == QLatin1String("silence"))
            QVERIFY(
                sox(QStringList{QStringLiteral("-n")} + format
                    + QStringList{wav, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("6")}));
        else if (make == QLatin1String("tone"))
            QVERIFY(sox(QStringList{QStringLiteral("-n")} + format + QStringList{wav} + tone));
        else if (make == QLatin1String("clipped tone"))
            QVERIFY(sox(QStringList{QStringLiteral("-n")} + format + QStringList{wav} + tone
                        + QStringList{QStringLiteral("gain"), QStringLiteral("12")}));
        else if (make == QLatin1String("speech"))
            QVERIFY(makeSaying(dir, wav, name, 1.0));
        else if (make == QLatin1String("quiet speech"))
            QVERIFY(makeSaying(dir, wav, name, 0.01)); // 40 dB down
        else if (make == QLatin1String("text")) {
            QFile f(wav);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a recording\n");
        }
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(describe(wav)));

        const SoundCheckVerdict v = CheckSoundRecording(wav);
        QCOMPARE(int(v.kind), kind);
        QCOMPARE(v.line, line);
        // Why it could not be measured is kept for the tooltip.
        QCOMPARE(v.detail.isEmpty(), kind != int(SoundCheckVerdict::Kind::Unreadable));
    }

    // A recording made in the dialog from the test microphone: the line it
    // shows when the recording ends, kept while it plays, gone with the next
    // recording and on close. The rows go from the quietest change to the
    // loudest, so that sound from before a change cannot turn a verdict.
    void dialogSaysHowItSounded_data()
    {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("warning");
        QTest::newRow("test microphone") << "100%" << kFine << false;
        QTest::newRow("recording volume far up") << "300%" << kClipped << true;
        QTest::newRow("microphone at volume 0") << "0" << kSilent << true;
    }
    void dialogSaysHowItSounded()
    {
        QFETCH(QString, volume);
        QFETCH(QString, line);
        QFETCH(bool, warning);
        pactl({QStringLiteral("set-source-volume"), mic, volume});

        MediaPlayer player(capture);
        QTemporaryDir tmp;
        SoundCheckDialog f(player, tmp.path());
        f.show();
        QSignalSpy checked(&f, &SoundCheckDialog::recordingChecked);
        QTest::mouseClick(f.recordButton, Qt::LeftButton);
        QVERIFY(f.RecStart);
        QVERIFY(f.verdictLabel->isHidden());
        // The recording runs its course and ends by itself.
        QVERIFY(checked.wait(20000));
        QCOMPARE(checked.size(), 1);
        qInfo("%s: %s", QTest::currentDataTag(), qPrintable(describe(f.tempWavPath())));
        QCOMPARE(checked.at(0).at(0).toString(), line);
        QVERIFY(!f.RecStart);
        QVERIFY(f.playButton->isEnabled());
        QVERIFY(f.verdictLabel->isVisible());
        QCOMPARE(f.verdictLabel->text(), line);
        QCOMPARE(f.verdictLabel->accessibleName(), line);
        QCOMPARE(f.verdictLabel->styleSheet().contains(QLatin1String("color")), warning);
        QVERIFY(f.verdictLabel->geometry().bottom() < f.height());
        QVERIFY(!f.verdictLabel->geometry().intersects(f.closeButton->geometry()));
        QVERIFY(f.verdictLabel->heightForWidth(f.verdictLabel->width())
                <= f.verdictLabel->height()); // not cut off

        // The recording still plays, whatever was said of it.
        QTest::mouseClick(f.playButton, Qt::LeftButton);
        QVERIFY(f.PlayStart);
        QTRY_COMPARE_WITH_TIMEOUT(player.mode(), MediaPlayer::Mode::Playing, 5000);
        QCOMPARE(f.verdictLabel->text(), line);
        QTest::mouseClick(f.stopButton, Qt::LeftButton);
        QVERIFY(!f.PlayStart);
        QVERIFY(f.verdictLabel->isVisible());

        // A new recording: the line was about the one it replaces.
        QTest::mouseClick(f.recordButton, Qt::LeftButton);
        QVERIFY(f.RecStart);
        QVERIFY(f.verdictLabel->isHidden());
        QVERIFY(f.verdictLabel->accessibleName().isEmpty());
        f.close();
        QVERIFY(f.verdictLabel->isHidden());
        QCOMPARE(checked.size(), 1); // closing while recording measures nothing
        QVERIFY(errors.isEmpty());
    }
};

VEMLO_SOUND_TEST_MAIN(TestVerSound)
#include "tst_versound.moc"
