// The melody page and the answer rows of the finish page, playing through the
// shared player on the private sound server.
#include "AudioTestUtil.h"
#include "CaptureStream.h"
#include "MediaPlayer.h"
#include "MessageSink.h"
#include "Param.h"
#include "PlaybackPages.h"
#include "SoundTestMain.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace audiotest;

class TestPlaybackPages : public QObject
{
    Q_OBJECT
    QTemporaryDir root;
    QTemporaryDir rec;
    QStringList errors;

    struct Pages
    {
        CaptureStream capture;
        MediaPlayer player{capture};
        PlaybackController c{player};
        QWidget page2, page20;
        bool finishInView = false;
        Pages(const QString &rootDir, const QString &recDir)
        {
            c.setRootDir(rootDir);
            c.setRecDirGetter([recDir] { return recDir; });
            c.setFinishPageInView([this] { return finishInView; });
            c.createMelodyPanel(&page2);
            c.createAnswersPanel(&page20);
        }
        template <typename T> T *find(const char *name)
        {
            T *w = page2.findChild<T *>(QLatin1String(name));
            return w ? w : page20.findChild<T *>(QLatin1String(name));
        }
        QSlider *bar(int n) { return find<QSlider>(qPrintable(QStringLiteral("TrackBar%1").arg(n))); }
        QToolButton *button(int n) { return find<QToolButton>(qPrintable(QStringLiteral("SpeedButton%1").arg(n))); }
    };

private slots:
    void initTestCase()
    {
        QCOMPARE(PlaybackController::FormatLength(5900), QStringLiteral("00:05"));
        QCOMPARE(PlaybackController::FormatLength(65000), QStringLiteral("01:05"));
        QCOMPARE(PlaybackController::FormatLength(0), QStringLiteral("00:00"));
        REQUIRE_TEST_ENV();
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("Music")));
        QVERIFY(makeTone(root.filePath(QStringLiteral("Music/1.mp3")), 4.0, 440));
        QVERIFY(makeTone(root.filePath(QStringLiteral("Music/2.mp3")), 4.0, 550));
        QVERIFY(makeTone(root.filePath(QStringLiteral("Music/3.mp3")), 1.2, 660));
        QVERIFY(makeTone(rec.filePath(QStringLiteral("Answer1.wav")), 1.2, 440));
        QVERIFY(makeTone(rec.filePath(QStringLiteral("Answer2.wav")), 4.0, 440));
        SetAudioMessageHandler([this](QMessageBox::Icon, const QString &, const QString &t) { errors << t; });
    }
    void cleanupTestCase() { SetAudioMessageHandler({}); }
    void init() { errors.clear(); }

    void melodyChoice()
    {
        Pages p(root.path(), rec.path());
        auto *memo = p.find<QPlainTextEdit>("Memo1");
        QVERIFY(memo && memo->isReadOnly());
        QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')).size(), 7);
        QCOMPARE(memo->toPlainText().split(QLatin1Char('\n'))[3], QString());
        QVERIFY(p.find<QRadioButton>("RadioButton1")->isChecked());
        QCOMPARE(p.c.MusicChoice(), QStringLiteral("1"));
        QTest::mouseClick(p.find<QRadioButton>("RadioButton3"), Qt::LeftButton);
        QVERIFY(!p.find<QRadioButton>("RadioButton1")->isChecked());
        QVERIFY(p.find<QRadioButton>("RadioButton3")->isChecked());
        QCOMPARE(p.c.MusicChoice(), QStringLiteral("3"));
        QTest::mouseClick(p.find<QRadioButton>("RadioButton4"), Qt::LeftButton);
        QCOMPARE(p.c.MusicChoice(), QStringLiteral("0"));
        QVERIFY(!p.c.MelodyChosen());
        QTemporaryDir data;
        const QString ini = data.filePath(QStringLiteral("setting.ini"));
        p.c.StoreMusicChoice(ini);
        QCOMPARE(IniReadString(ini, QStringLiteral("options"), QStringLiteral("Music"), QStringLiteral("x")),
                 QStringLiteral("0"));
        QVERIFY(!p.c.StartExamMelody(ini));
        QVERIFY(!p.c.MusicPlay());
    }

    // However the button gets checked, exactly one is checked and it is the
    // choice that "Далее >>" stores.
    void melodyChoiceBy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("choice");
        // a screen reader checks a radio button through its toggle action
        for (const char *how : {"mouse", "space key", "accessibility toggle"}) {
            QTest::addRow("%s, melody 2", how) << how << 2 << "2";
            QTest::addRow("%s, no melody", how) << how << 4 << "0";
            QTest::addRow("%s, the checked one again", how) << how << 1 << "1";
        }
    }
    void melodyChoiceBy()
    {
        QFETCH(QString, how);
        QFETCH(int, button);
        QFETCH(QString, choice);
        Pages p(root.path(), rec.path());
        p.page2.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.page2));
        auto *r = p.find<QRadioButton>(qPrintable(QStringLiteral("RadioButton%1").arg(button)));
        QVERIFY(r);
        if (how == QLatin1String("mouse")) {
            QTest::mouseClick(r, Qt::LeftButton);
        } else if (how == QLatin1String("space key")) {
            r->setFocus();
            QTest::keyClick(r, Qt::Key_Space);
        } else {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(r);
            QVERIFY(iface && iface->actionInterface());
            const QString action = QAccessibleActionInterface::toggleAction();
            QVERIFY(iface->actionInterface()->actionNames().contains(action));
            iface->actionInterface()->doAction(action);
            QTRY_VERIFY(r->isChecked());
        }
        QStringList checked;
        for (int i = 1; i <= 4; ++i)
            if (p.find<QRadioButton>(qPrintable(QStringLiteral("RadioButton%1").arg(i)))->isChecked())
                checked << QString::number(i);
        QCOMPARE(checked, QStringList{QString::number(button)});
        QCOMPARE(p.c.MusicChoice(), choice);
        QTemporaryDir data;
        const QString ini = data.filePath(QStringLiteral("setting.ini"));
        p.c.StoreMusicChoice(ini);
        QCOMPARE(IniReadString(ini, QStringLiteral("options"), QStringLiteral("Music"), QString()), choice);
    }

    void secondRowTakesOver()
    {
        Pages p(root.path(), rec.path());
        for (int n : {5, 6, 7, 12, 13, 14, 15})
            QVERIFY(p.button(n)->isHidden());
        for (int n = 3; n <= 9; ++n)
            QVERIFY(!p.bar(n)->isEnabled());
        p.button(1)->click();
        QVERIFY(p.c.MusicPlay());
        QVERIFY(!p.button(5)->isHidden());
        QVERIFY(p.bar(3)->isEnabled());
        QVERIFY(std::abs(p.bar(3)->maximum() - 4000) < 100);
        QTRY_VERIFY_WITH_TIMEOUT(p.bar(3)->value() > 0, 4000);
        p.button(2)->click();
        QCOMPARE(p.bar(3)->value(), 0);
        QVERIFY(!p.bar(3)->isEnabled());
        QVERIFY(p.button(5)->isHidden());
        QVERIFY(!p.button(6)->isHidden());
        QVERIFY(p.player.FileName().endsWith(QLatin1String("Music/2.mp3")));
        QCOMPARE(p.player.mode(), MediaPlayer::Mode::Playing);
        p.button(6)->click(); // stop
        QVERIFY(!p.c.MusicPlay());
        QVERIFY(!p.c.positionTimer()->isActive());
        QVERIFY(p.button(6)->isHidden());
        QCOMPARE(p.player.mode(), MediaPlayer::Mode::NotOpen);
        QVERIFY(errors.isEmpty());
    }

    void rowStopsAtEnd()
    {
        Pages p(root.path(), rec.path());
        p.button(8)->click();
        QVERIFY(!p.button(12)->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(p.button(12)->isHidden(), 6000);
        QCOMPARE(p.bar(6)->value(), 0);
        QVERIFY(!p.bar(6)->isEnabled());
        QVERIFY(!p.c.MusicPlay());
        QVERIFY(!p.c.positionTimer()->isActive());
    }

    void thumbDraggedAheadOnly()
    {
        Pages p(root.path(), rec.path());
        p.button(9)->click(); // Answer2.wav, 4 s
        QTRY_VERIFY_WITH_TIMEOUT(p.bar(7)->value() > 0, 4000);
        p.bar(7)->setValue(2500);
        QTRY_VERIFY_WITH_TIMEOUT(p.player.Position() >= 2500, 3000);
        // Back: the next tick puts the thumb back to the playing position.
        const qint64 before = p.player.Position();
        p.bar(7)->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(p.bar(7)->value() >= before, 3000);
        QVERIFY(p.player.Position() >= before);
        p.c.ResetAnswerRows();
        QVERIFY(p.button(13)->isHidden());
        QVERIFY(!p.c.MusicPlay());
        QCOMPARE(p.player.mode(), MediaPlayer::Mode::NotOpen);
    }

    void answerLengths()
    {
        Pages p(root.path(), rec.path());
        QCOMPARE(p.find<QLabel>("Label90")->text(), QStringLiteral("00:00"));
        p.c.SetAnswerLength(4, 65000);
        QCOMPARE(p.find<QLabel>("Label93")->text(), QStringLiteral("01:05"));
    }

    void missingAnswerShowsError()
    {
        Pages p(root.path(), rec.path());
        p.button(11)->click(); // Answer4.wav does not exist
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].contains(QStringLiteral("Answer4.wav")));
        QVERIFY(p.button(15)->isHidden());
        QVERIFY(!p.c.positionTimer()->isActive());
    }

    void examMelodyLoopsUntilFinish()
    {
        Pages p(root.path(), rec.path());
        QTemporaryDir data;
        const QString ini = data.filePath(QStringLiteral("setting.ini"));
        IniWriteString(ini, QStringLiteral("options"), QStringLiteral("Music"), QStringLiteral("3"));
        QVERIFY(p.c.StartExamMelody(ini)); // 1.2 s melody
        QVERIFY(p.c.MusicPlay());
        QVERIFY(p.c.melodyLoopTimer()->isActive());
        QCOMPARE(p.c.melodyLoopTimer()->interval(), 500);
        QCOMPARE(p.c.melodyLoopTimer()->objectName(), QStringLiteral("MusicTimer"));
        QCOMPARE(p.c.positionTimer()->objectName(), QStringLiteral("Timer2"));
        // It reaches its end and starts again.
        QTRY_VERIFY_WITH_TIMEOUT(p.player.Position() > 600, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(p.player.Position() < 300 && p.player.mode() == MediaPlayer::Mode::Playing, 4000);
        // Space: pause, then restart from the beginning.
        p.c.ToggleExamMelody();
        QVERIFY(!p.c.MusicPlay());
        QVERIFY(!p.c.melodyLoopTimer()->isActive());
        QCOMPARE(p.player.mode(), MediaPlayer::Mode::NotOpen);
        p.c.ToggleExamMelody();
        QVERIFY(p.c.MusicPlay());
        QVERIFY(p.c.melodyLoopTimer()->isActive());
        QCOMPARE(p.player.mode(), MediaPlayer::Mode::Playing);
        // On the finish page the end is not repeated.
        p.finishInView = true;
        QTRY_VERIFY_WITH_TIMEOUT(p.player.mode() != MediaPlayer::Mode::Playing, 4000);
        QTest::qWait(1200);
        QVERIFY(p.player.mode() != MediaPlayer::Mode::Playing);
        p.c.StopExamMelody();
        QVERIFY(!p.c.MusicPlay());
        QVERIFY(!p.c.melodyLoopTimer()->isActive());
        QCOMPARE(p.player.mode(), MediaPlayer::Mode::NotOpen);
        QVERIFY(errors.isEmpty());
    }

    void leavingMelodyPageStopsPreview()
    {
        Pages p(root.path(), rec.path());
        p.button(1)->click();
        QVERIFY(p.c.MusicPlay());
        p.c.StopPreview();
        QVERIFY(!p.c.MusicPlay());
        QVERIFY(!p.c.positionTimer()->isActive());
        QVERIFY(p.button(5)->isHidden());
        QVERIFY(!p.bar(3)->isEnabled());
        QCOMPARE(p.player.mode(), MediaPlayer::Mode::NotOpen);
    }
};

VEMLO_SOUND_TEST_MAIN(TestPlaybackPages)
#include "tst_playbackpages.moc"
