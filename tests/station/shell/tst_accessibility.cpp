// Every dialog and panel of the station walked through the accessibility
// tree, as a screen reader would: every control named by what it does, no
// designer names, no two controls of one page under the same name.
#include "../../support/AccessibilityAudit.h"
#include "CaptureStream.h"
#include "ExamEngine.h"
#include "FakeStation.h"
#include "StationAccessibility.h"

#include "../../support/FakeSoundSystem.h"
#include "About.h"
#include "DownVarPack.h"
#include "LoadingWindow.h"
#include "MediaPlayer.h"
#include "PlaybackPages.h"
#include "ProxySet.h"
#include "SoundPagePanel.h"
#include "SoundSystem.h"
#include "VerSound.h"
#include "ViewerForm.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>
#include <memory>

namespace {

// Records the accessibility events the widgets send, in place of the
// desktop's bridge (AT-SPI), which the offscreen platform does not start.
// Qt sends events only while accessibility is on; a screen reader turns it
// on through the bridge, the log through the platform.
class AccessibleEventLog {
public:
    struct Entry {
        QString object;
        QAccessible::Event type;
        QString name; // the accessible name when the event was sent
    };
    AccessibleEventLog()
    {
        s_entries.clear();
        m_previous = QAccessible::installUpdateHandler(&record);
        if (QPlatformIntegration *pi = QGuiApplicationPrivate::platformIntegration())
            m_platform = pi->accessibility();
        if (m_platform)
            m_platform->setActive(true);
    }
    ~AccessibleEventLog()
    {
        if (m_platform)
            m_platform->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
    }
    bool active() const { return QAccessible::isActive(); }
    // The names a screen reader was told about for this object, in order.
    QStringList namesOf(const QString &objectName) const
    {
        QStringList out;
        for (const Entry &e : s_entries)
            if (e.object == objectName && e.type == QAccessible::NameChanged)
                out << e.name;
        return out;
    }
    void clear() { s_entries.clear(); }

private:
    static void record(QAccessibleEvent *ev)
    {
        QAccessibleInterface *iface = ev->accessibleInterface();
        s_entries.push_back({ev->object() ? ev->object()->objectName() : QString(), ev->type(),
                             iface ? iface->text(QAccessible::Name) : QString()});
    }
    static inline QList<Entry> s_entries;
    QAccessible::UpdateHandler m_previous = nullptr;
    QPlatformAccessibility *m_platform = nullptr;
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
    CaptureStream capture; // the one stream this test's meters, players and recorders read
    QTemporaryDir dir;

    QString settings() const { return dir.filePath(QStringLiteral("setting.ini")); }

    static void audit(QWidget *w)
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w->window()));
        const QStringList problems = a11y::Audit(w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile f(settings());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // the proxy dialog then shows every field enabled
        f.write("[options]\r\nProxyCon=True\r\nProxyAuth=True\r\nProxyIP=127.0.0.1\r\nProxyPort=3128\r\n");
    }

    // The audit itself finds the faults it is there for.
    void auditFindsFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("found");
        QTest::newRow("unnamed icon button") << "icon" << "no name";
        QTest::newRow("designer name") << "designer" << "designer or placeholder name";
        QTest::newRow("two buttons, one name") << "twice" << "same name as";
        QTest::newRow("placeholder name") << "placeholder" << "designer or placeholder name";
    }
    void auditFindsFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, found);
        QWidget w;
        w.setWindowTitle(QStringLiteral("Окно"));
        auto *v = new QVBoxLayout(&w);
        auto *a = new QPushButton(QStringLiteral("Воспроизвести"), &w);
        v->addWidget(a);
        if (fault == QLatin1String("icon")) {
            auto *b = new QToolButton(&w);
            b->setIcon(QIcon(QPixmap(16, 16)));
            v->addWidget(b);
        } else if (fault == QLatin1String("designer")) {
            auto *e = new QLineEdit(&w);
            e->setAccessibleName(QStringLiteral("Edit4"));
            v->addWidget(e);
        } else if (fault == QLatin1String("twice")) {
            v->addWidget(new QPushButton(QStringLiteral("Воспроизвести"), &w));
        } else {
            auto *l = new QLabel(&w);
            l->setPixmap(QPixmap(16, 16));
            l->setAccessibleName(QStringLiteral("Picture"));
            v->addWidget(l);
        }
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QStringList problems = a11y::Audit(&w);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].startsWith(found), qPrintable(problems[0]));
    }

    void proxyDialog()
    {
        NetworkDialog d(settings());
        d.Prefill();
        audit(&d);
        QCOMPARE(d.cancelButton->accessibleName().isEmpty() ? d.cancelButton->text()
                                                            : d.cancelButton->accessibleName(),
                 QStringLiteral("Отмена"));
    }

    void loadingAndDownloadWindows()
    {
        LoadingContext lc;
        LoadingWindow loading(lc);
        audit(&loading);
        UpdateWaitWindow download;
        audit(&download);
    }

    void soundPage()
    {
        FakeSoundSystem s;
        // On Linux a list box reads out its current item; the label names it.
        s.inputs = {{{QStringLiteral("mic"), QStringLiteral("Встроенный микрофон")}, 0.5}};
        s.outputs = {{{QStringLiteral("out"), QStringLiteral("Встроенные динамики")}, 0.5}};
        s.defaultInput = QStringLiteral("mic");
        s.defaultOutput = QStringLiteral("out");
        bool err = false;
        MediaPlayer player(capture);
        SoundPagePanel panel(s, err, player, dir.path());
        panel.setWindowTitle(QStringLiteral("Звук"));
        QVERIFY(panel.InitSoundDevices());
        audit(&panel);
        SoundCheckDialog *check = panel.soundCheckDialog();
        audit(check);
    }

    void melodyAndAnswerPages()
    {
        MediaPlayer player(capture);
        PlaybackController c(player);
        QWidget melody, answers;
        melody.setWindowTitle(QStringLiteral("Музыка"));
        answers.setWindowTitle(QStringLiteral("Ответы"));
        (new QVBoxLayout(&melody))->addWidget(c.createMelodyPanel(&melody));
        (new QVBoxLayout(&answers))->addWidget(c.createAnswersPanel(&answers));
        audit(&melody);
        audit(&answers);
        // the stop buttons show over the play buttons while a row plays
        for (QToolButton *b : melody.findChildren<QToolButton *>())
            b->show();
        for (QToolButton *b : answers.findChildren<QToolButton *>())
            b->show();
        audit(&melody);
        audit(&answers);
    }

    void viewerTabs()
    {
        VariantViewer viewer(dir.path(), dir.filePath(QStringLiteral("tmp")));
        viewer.setErrorBox([](QWidget *, const QString &, const QString &) {});
        for (int i = 0; i < viewer.taskTabs->count(); ++i) {
            viewer.taskTabs->setCurrentIndex(i);
            audit(&viewer);
        }
    }

    // The main window with the real sound, melody and answer panels, page
    // by page, as filled for an exam.
    void mainWindowPages()
    {
        FakeStation st;
        st.form = st.window();
        MainWindow *f = st.form.get();
        FakeSoundSystem s;
        s.inputs = {{{QStringLiteral("mic"), QStringLiteral("Встроенный микрофон")}, 0.5}};
        s.outputs = {{{QStringLiteral("out"), QStringLiteral("Встроенные динамики")}, 0.5}};
        s.defaultInput = QStringLiteral("mic");
        s.defaultOutput = QStringLiteral("out");
        bool err = false;
        MediaPlayer player(capture);
        PlaybackController c(player);
        auto *sound = new SoundPagePanel(s, err, player, st.tmpDir());
        f->setSoundPanel(sound);
        f->setMelodyPanel(c.createMelodyPanel(nullptr));
        f->setAnswerRowsPanel(c.createAnswersPanel(nullptr));
        QVERIFY(sound->InitSoundDevices());
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->variantList()->addItem(QStringLiteral("Вариант 1"));
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam(); // fills the task pages from the sample variant
        f->exam()->cancel();
        QStringList problems;
        for (int i = 0; i < PageCount; ++i) {
            f->pageStack()->setCurrentIndex(i);
            for (const QString &p : a11y::Audit(f))
                problems << QStringLiteral("page %1 (%2): %3").arg(i).arg(f->page(i)->objectName(), p);
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The main window reads as a frame, not a filler.
    void mainWindowRole()
    {
        InstallStationAccessibility();
        FakeStation st;
        const auto window = st.window();
        MainWindow &f = *window;
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&f);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Window);
        QCOMPARE(iface->text(QAccessible::Name), f.windowTitle());
    }

    // Texts that change (the time left, the countdown, the question being
    // asked) are read out as they are now, not under a fixed name.
    void changingTextsReadOut_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("page");
        QTest::newRow("time left") << QStringLiteral("TimeLabel%1").arg(int(PageTask1Rec)) << int(PageTask1Rec);
        QTest::newRow("countdown") << QStringLiteral("Label13") << int(PageCountdown);
        QTest::newRow("question heading") << QStringLiteral("Label48") << int(PageTask2Rec);
        QTest::newRow("question asked") << QStringLiteral("Label49") << int(PageTask2Rec);
        QTest::newRow("task 2 question") << QStringLiteral("Question3") << int(PageTask2Prep);
        QTest::newRow("chosen photo") << QStringLiteral("Label61") << int(PageTask3Rec);
    }
    void changingTextsReadOut()
    {
        QFETCH(QString, label);
        QFETCH(int, page);
        FakeStation st;
        st.form = st.window();
        MainWindow *f = st.form.get();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->pageStack()->setCurrentIndex(page);
        auto *l = f->findChild<QLabel *>(label);
        QVERIFY(l);
        // a label without a fixed name reads out its text; QLabel tells a
        // listening reader when it changes
        QVERIFY(l->accessibleName().isEmpty());
        l->setText(QStringLiteral("01:23"));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(l);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("01:23"));
    }

    // What changes during the exam is told to a screen reader as it
    // changes: the countdown, the time left, the question asked and the
    // chosen photo each send a name-changed event with their new text.
    void changesAnnounced()
    {
        AccessibleEventLog events;
        QVERIFY(events.active());
        FakeStation st;
        MainWindow &f = st.make();
        IniWriteString(f.settingsFile(), QStringLiteral("options"), QStringLiteral("Music"), QStringLiteral("0"));
        f.variantList()->addItem(QStringLiteral("Вариант 1"));
        f.surnameEdit()->setText(QStringLiteral("Иванов"));
        f.firstNameEdit()->setText(QStringLiteral("Иван"));
        f.classEdit()->setText(QStringLiteral("11А"));
        f.pageStack()->setCurrentIndex(PagePreStart);
        f.startExam();
        QVERIFY(f.exam()->stage() == ExamEngine::Stage::Countdown);
        auto textOf = [&f](const QString &name) { return f.findChild<QLabel *>(name)->text(); };

        events.clear();
        QVERIFY(st.tick());
        QCOMPARE(events.namesOf(QStringLiteral("Label13")), QStringList{QStringLiteral("04")});

        QVERIFY(st.runToPhase(4));
        events.clear();
        QVERIFY(st.tick());
        const QString timeLabel = QStringLiteral("TimeLabel%1").arg(int(PageTask2Rec));
        QCOMPARE(events.namesOf(timeLabel), QStringList{textOf(timeLabel)});
        while (textOf(QStringLiteral("Label48")) != QLatin1String("Question 2."))
            QVERIFY(st.tick());
        QCOMPARE(events.namesOf(QStringLiteral("Label48")), QStringList{QStringLiteral("Question 2.")});
        QCOMPARE(events.namesOf(QStringLiteral("Label49")), QStringList{textOf(QStringLiteral("Question2"))});

        QVERIFY(st.runToPhase(5));
        events.clear();
        f.choosePhoto(2);
        QCOMPARE(events.namesOf(QStringLiteral("Label101")), QStringList{QStringLiteral("Photo 2")});
        QVERIFY(st.runToPhase(6));
        QCOMPARE(events.namesOf(QStringLiteral("Label61")), QStringList{QStringLiteral("Photo 2")});
        f.exam()->cancel();
    }

    void aboutDialog()
    {
        AboutDialog about(settings());
        audit(&about);
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
