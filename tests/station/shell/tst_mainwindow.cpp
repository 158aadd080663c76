// The main window: creation, start-up order, the start-page rule, the Enter
// keys, the wizard navigation, layout, names, and a picture of every page.
#include "FakeStation.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeStation> st;
    MainWindow *f = nullptr;

    int page() const { return f->pageStack()->currentIndex(); }
    QPushButton *button(const QString &name) { return f->findChild<QPushButton *>(name); }
    void make(const std::function<void(FakeStation &)> &adjust = {})
    {
        st = std::make_unique<FakeStation>();
        if (adjust)
            adjust(*st);
        st->form = st->window();
        f = st->form.get();
    }
    void showAndWait()
    {
        bool done = false;
        connect(f, &MainWindow::startupFinished, this, [&done] { done = true; });
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTRY_VERIFY(done);
    }
    // Types text and releases each key, as a student would.
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        for (const QChar c : text) {
            const Qt::Key key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A;
            QTest::sendKeyEvent(QTest::Press, e, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, e, key, QString(c), Qt::NoModifier);
        }
    }

private slots:
    void cleanup()
    {
        if (st)
            st->form.reset();
        st.reset();
        f = nullptr;
    }

    void creation()
    {
        make();
        QCOMPARE(f->windowTitle(), QStringLiteral("VemloЕГЭ English Персональный 1.2"));
        QCOMPARE(f->size(), QSize(819, 547));
        QCOMPARE(page(), int(PageStart));
        QCOMPARE(f->headerTitle()->text(),
                 QStringLiteral("Добро пожаловать в станцию записи ответов VemloЕГЭ English Персональный"));
        QVERIFY(f->clockImage()->isHidden() && f->preparationTime()->isHidden() && f->answerTime()->isHidden());
        QVERIFY(!f->state().startTest() && !f->state().musicPlay());
        QCOMPARE(f->state().rootDir(), st->dataDir());
        QVERIFY(!f->nextButton()->isEnabled());
        auto *clock = qobject_cast<TimerExamClock *>(f->exam()->clock());
        QVERIFY(clock && clock->tickMs() == 1000 && !clock->isActive());
        QCOMPARE(f->pageStack()->count(), int(PageCount));
        const QStringList captions = {"Старт", "Звук", "Музыка", "StartTest", "Instr", "Ин-яЗд1", "Ин-я Зд2",
                                      "ИнЗд3", "ИнЗд4", "ИнЗакл", "PreStart", "Task1Prep", "Task1Rec",
                                      "Task2Prep", "Task2Rec", "Task3Prep", "Task3Rec", "T3Prep1pic",
                                      "T3RecFullPic", "Task4Prep", "Finish", "Task4Rec", "Interview"};
        for (int i = 0; i < PageCount; ++i) {
            QCOMPARE(f->page(i)->property("caption").toString(), captions[i]);
            QCOMPARE(MainWindow::pageCaption(i), captions[i]);
        }
        QCOMPARE(f->page(PageT3RecFullPic)->objectName(), QStringLiteral("T3RecFullPic"));
        QCOMPARE(f->page(PageFinish)->objectName(), QStringLiteral("TabSheet20"));
    }

    // The program's own start builds the start page alone before the first
    // paint; the window it ends up with is the same, control for control.
    void startPageFirst()
    {
        // a button's icon as drawn at its size (the start page's icons are
        // set after the first paint)
        const auto iconOf = [](const QWidget *c) {
            const auto *b = qobject_cast<const QAbstractButton *>(c);
            if (!b || b->icon().isNull())
                return QString();
            const QImage img = b->icon().pixmap(b->iconSize()).toImage();
            return QStringLiteral(" icon %1x%2 ").arg(img.width()).arg(img.height())
                + QString::fromLatin1(QCryptographicHash::hash(
                                          QByteArrayView(img.constBits(), img.sizeInBytes()),
                                          QCryptographicHash::Md5)
                                          .toHex());
        };
        const auto tree = [&iconOf](MainWindow *w) {
            QStringList out;
            for (int i = 0; i < PageCount; ++i)
                for (const QWidget *c : w->page(i)->findChildren<QWidget *>())
                    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                               .arg(i)
                               .arg(QLatin1String(c->metaObject()->className()), c->objectName(),
                                    c->accessibleName(), c->font().family())
                               .arg(c->font().pixelSize())
                               .arg(c->isVisibleTo(w->page(i)))
                        + QStringLiteral(" %1,%2 %3x%4").arg(c->x()).arg(c->y()).arg(c->width()).arg(c->height())
                        + iconOf(c);
            return out;
        };
        make();
        showAndWait();
        const QStringList all = tree(f);
        QVERIFY(all.filter(QRegularExpression(QStringLiteral("^0 QToolButton .* icon "))).size() >= 4);
        const QString header = f->headerTitle()->font().family();
        cleanup();

        st = std::make_unique<FakeStation>();
        st->form = st->window(MainWindow::PageBuilding::StartPageFirst);
        f = st->form.get();
        QVERIFY(!f->page(PageStart)->findChildren<QWidget *>().isEmpty());
        for (int i = 0; i < PageCount; ++i)
            if (i != PageStart)
                QVERIFY2(!f->page(i), qPrintable(f->pageCaption(i)));
        QCOMPARE(f->headerTitle()->font().family(), header);
        showAndWait();
        QCOMPARE(tree(f), all);
    }

    void settingsAtCreation_data()
    {
        QTest::addColumn<QString>("rootDir");
        QTest::addColumn<QString>("expectedRoot");
        QTest::newRow("separator added") << "/srv/content"
                                         << "/srv/content/";
        QTest::newRow("backslashes") << "C:\\content\\"
                                     << "C:/content/";
    }
    void settingsAtCreation()
    {
        QFETCH(QString, rootDir);
        QFETCH(QString, expectedRoot);
        FakeStation s;
        const QString ini = s.dataDir() + "setting.ini";
        IniWriteString(ini, "options", "RootDir", rootDir);
        const auto w = s.window();
        QCOMPARE(w->state().rootDir(), expectedRoot);
    }

    void privateTemporaryFolder()
    {
        QString tmp;
        {
            FakeStation s;
            MainWindow w(s.factory, &s.dialogs, s.prData());
            tmp = w.state().tmp();
            QVERIFY(tmp.endsWith('/'));
            QVERIFY(tmp != QDir::tempPath() + '/');
            struct stat sb;
            QCOMPARE(::lstat(QFile::encodeName(tmp).constData(), &sb), 0);
            QVERIFY(S_ISDIR(sb.st_mode));
            QCOMPARE(int(sb.st_mode & 0777), 0700);
            QFile scratch(tmp + "out1.jpg");
            QVERIFY(scratch.open(QIODevice::WriteOnly));
        }
        QVERIFY(!QFileInfo::exists(tmp));
    }

    // Start-up order; a step that ends the sequence skips the later ones.
    void startup_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("output");
        QTest::addColumn<bool>("meterFails");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("errorCaption");
        QTest::addColumn<bool>("errorSetSound");
        // the sound side tells what is missing in its own boxes; a missing
        // microphone lets the start-up go on with the sound marked failed
        QTest::newRow("all well") << true << true << false << "build,clear,devices,meter,net,loading,update"
                                  << "" << false;
        QTest::newRow("no microphone")
            << false << true << false << "build,clear,devices,meter,net,loading,update"
            << "" << true;
        QTest::newRow("no output") << true << false << false << "build,clear,devices"
                                   << "" << true;
        QTest::newRow("meter fails") << true << true << true << "build,clear,devices,meter"
                                     << "VemloЕГЭ English Персональный 1.2" << false;
    }
    void startup()
    {
        QFETCH(bool, input);
        QFETCH(bool, output);
        QFETCH(bool, meterFails);
        QFETCH(QString, steps);
        QFETCH(QString, errorCaption);
        QFETCH(bool, errorSetSound);
        QStringList order;
        // the heavy building waits until the window is on screen and painted
        // (its pages cover it: a paint of any of its widgets counts)
        struct PaintSeen : QObject {
            QWidget *window = nullptr;
            bool painted = false;
            bool eventFilter(QObject *obj, QEvent *e) override
            {
                painted = painted
                    || (e->type() == QEvent::Paint && obj->isWidgetType()
                        && static_cast<QWidget *>(obj)->window() == window);
                return false;
            }
        } paint;
        make([&](FakeStation &s) {
            s.factory.onBuild = [&] { order << (paint.painted ? "build" : "build-unpainted"); };
            s.sound.onClear = [&] { order << "clear"; };
            s.sound.onInit = [&s, &order, input, output] {
                order << "devices";
                s.sound.failed = !input;
                return output;
            };
            s.sound.onMeterStart = [&] {
                order << "meter";
                if (meterFails)
                    throw std::runtime_error("Не найдено устройств ввода");
            };
            s.content.onPrefill = [&] { order << "net"; };
            s.content.onLoading = [&] {
                order << "loading";
                QVERIFY(!f->isEnabled()); // disabled while the loading window works
                f->variantList()->addItem("Вариант 1");
                f->setEnabled(true);
                f->surnameEdit()->setFocus();
            };
            s.content.onCheck = [&](bool automatic) { order << (automatic ? "update" : "update-manual"); };
        });
        paint.window = f;
        qApp->installEventFilter(&paint);
        showAndWait();
        qApp->removeEventFilter(&paint);
        QCOMPARE(order.join(','), steps);
        QCOMPARE(st->sound.soundFailed(), errorSetSound);
        if (errorCaption.isEmpty())
            QVERIFY(st->errors.isEmpty());
        else
            QVERIFY2(st->errors.last().startsWith(errorCaption + '|'), qPrintable(st->errors.join('\n')));
        if (meterFails)
            QVERIFY(st->errors.last().endsWith("Не найдено устройств ввода"));
        // filling the list does not enable "Далее >>" by itself
        QVERIFY(!f->nextButton()->isEnabled());
    }

    // Without its parts (the factory said why) the station runs no start-up
    // step and stays disabled until it ends; it closes without them.
    void withoutParts()
    {
        make([](FakeStation &s) {
            s.factory.fails = true;
            s.sound.onClear = [&s] { s.log << "clear"; };
            s.content.onLoading = [&s] { s.log << "loading"; };
        });
        showAndWait();
        QVERIFY(st->log.isEmpty());
        QVERIFY(!f->isEnabled());
        QVERIFY(st->errors.isEmpty());
        QVERIFY(f->close());
    }

    void noAutomaticUpdate()
    {
        FakeStation s;
        s.content.automatic = false;
        QStringList calls;
        s.content.onCheck = [&](bool automatic) { calls << (automatic ? "auto" : "manual"); };
        s.form = s.window();
        s.form->runStartup();
        QVERIFY(calls.isEmpty());
        s.form->findChild<QToolButton *>("SpeedButton19")->click();
        QCOMPARE(calls, QStringList{"manual"});
    }

    void nextRule_data()
    {
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<int>("variants");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("all filled") << "Иванов" << "Иван" << "11А" << 2 << true;
        QTest::newRow("spaces only count as empty")
            << QString(1, ' ') << QString(2, ' ') << QString(3, ' ') << 1 << false;
        QTest::newRow("one field of spaces")
            << QString("Иванов") << QString("Иван") << QString(3, ' ') << 1 << false;
        QTest::newRow("class missing") << "Иванов" << "Иван" << "" << 1 << false;
        QTest::newRow("surname missing") << "" << "Иван" << "11" << 1 << false;
        QTest::newRow("empty variant list") << "Иванов" << "Иван" << "11А" << 0 << false;
    }
    void nextRule()
    {
        QFETCH(QString, surname);
        QFETCH(QString, name);
        QFETCH(QString, cls);
        QFETCH(int, variants);
        QFETCH(bool, enabled);
        make();
        showAndWait();
        for (int i = 0; i < variants; ++i)
            f->variantList()->addItem(QStringLiteral("Вариант %1").arg(i + 1));
        type(f->surnameEdit(), surname);
        type(f->firstNameEdit(), name);
        type(f->classEdit(), cls);
        QCOMPARE(f->nextButton()->isEnabled(), enabled);
    }

    void listFilledAfterTyping()
    {
        make();
        showAndWait();
        type(f->surnameEdit(), "Иванов");
        type(f->firstNameEdit(), "Иван");
        type(f->classEdit(), "11А");
        QVERIFY(!f->nextButton()->isEnabled());
        f->variantList()->addItem("Вариант 1");
        QVERIFY(!f->nextButton()->isEnabled()); // not re-evaluated by itself
        QTest::keyClick(f->firstNameEdit(), Qt::Key_Shift); // the next key release
        QVERIFY(f->nextButton()->isEnabled());
        // clearing a field disables it again on the next release
        f->classEdit()->setFocus();
        QTest::keyClick(f->classEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f->classEdit(), Qt::Key_Backspace);
        QVERIFY(!f->nextButton()->isEnabled());
    }

    void enterKeys()
    {
        make();
        showAndWait();
        st->sound.failed = true; // Enter in the class field makes no checks
        f->surnameEdit()->setFocus();
        QTest::keyClick(f->surnameEdit(), Qt::Key_Return);
        QVERIFY(f->firstNameEdit()->hasFocus());
        QTest::keyClick(f->firstNameEdit(), Qt::Key_Enter);
        QVERIFY(f->classEdit()->hasFocus());
        QVERIFY(!f->nextButton()->isEnabled());
        QTest::keyClick(f->classEdit(), Qt::Key_Return);
        QCOMPARE(page(), int(PageSound));
        QVERIFY(st->errors.isEmpty());
    }

    void nextWithSoundError()
    {
        make();
        st->sound.failed = true;
        f->goNext();
        QCOMPARE(st->errors, QStringList{
            "Ошибка инициализации звуковых устройств|Возникла проблема с подключением к устройству ввода или "
            "вывода звука. Проверьте корректность подключения микрофона и устройства вывода звука, правильность "
            "установки их драйверов, затем перезапустите эту программу."});
        QVERIFY(st->log.contains("terminate"));
        QCOMPARE(page(), int(PageStart));
    }

    void navigation_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("music"); // the Music setting afterwards, "" = untouched
        QTest::newRow("start, Далее") << 0 << "Button5" << 1 << "";
        QTest::newRow("sound, Далее") << 1 << "Button6" << 2 << "";
        QTest::newRow("sound, Назад") << 1 << "Button7" << 0 << "";
        QTest::newRow("melody, Назад") << 2 << "Button10" << 1 << "";
        QTest::newRow("melody, Далее") << 2 << "Button8" << 4 << "1";
        for (int p = 4; p <= 9; ++p)
            QTest::addRow("instruction %d, Далее", p) << p << QStringLiteral("Button%1").arg(p + 9) << p + 1 << "";
    }
    void navigation()
    {
        QFETCH(int, from);
        QFETCH(QString, buttonName);
        QFETCH(int, to);
        QFETCH(QString, music);
        bool previewStopped = false;
        make([&](FakeStation &s) {
            s.audio.onStopPreview = [&] { previewStopped = true; };
            s.audio.playingIs = [] { return true; };
        });
        f->pageStack()->setCurrentIndex(from);
        QPushButton *b = button(buttonName);
        QVERIFY2(b, qPrintable(buttonName));
        QVERIFY(b->isVisibleTo(f->page(from)));
        if (from == 0)
            f->nextButton()->setEnabled(true);
        b->click();
        QCOMPARE(page(), to);
        QCOMPARE(b->text(), QString(to > from ? "Далее >>" : "<< Назад"));
        QCOMPARE(previewStopped, from == 1 || from == 2);
        QCOMPARE(IniReadString(f->settingsFile(), "options", "Music", ""), music);
    }

    void melodyChoiceStored_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("stored");
        QTest::newRow("melody 3") << "RadioButton3" << "3";
        QTest::newRow("no melody") << "RadioButton4" << "0";
    }
    void melodyChoiceStored()
    {
        QFETCH(QString, radio);
        QFETCH(QString, stored);
        make();
        f->pageStack()->setCurrentIndex(PageMusic);
        f->findChild<QAbstractButton *>(radio)->click();
        button("Button8")->click();
        QCOMPARE(IniReadString(f->settingsFile(), "options", "Music", ""), stored);
    }

    void startPageActions()
    {
        QStringList calls;
        make([&](FakeStation &s) {
            s.content.onNetDialog = [&] { calls << "net"; };
            s.variants.onViewer = [&](const QString &c) { calls << "viewer:" + c; };
            s.help.onMenu = [&] { calls << "help"; };
            s.dialogs.open = [&](const QUrl &u) {
                calls << "open:" + u.toLocalFile();
                return true;
            };
            s.sound.onSoundCheck = [&] { calls << "soundcheck"; };
        });
        showAndWait();
        f->variantList()->addItems({"Вариант 1", "Вариант 2"});
        f->variantList()->setCurrentIndex(1);
        f->findChild<QToolButton *>("SpeedButton4")->click();
        QVERIFY(!f->isEnabled()); // the dialog enables the window when it closes
        f->setEnabled(true);
        f->viewVariantButton()->click();
        QTest::mousePress(f->findChild<QToolButton *>("SpeedButton17"), Qt::RightButton);
        button("BitBtn2")->click();
        button("Button9")->click();
        QCOMPARE(calls, (QStringList{"net", "viewer:Вариант 2", "help",
                                     "open:" + st->prData() + "/VemloEGEPersonal/Records", "soundcheck"}));
    }

    // "Открыть записи ответов": the folder is made before the first exam; a
    // folder that cannot be made or shown gets a box naming it, and nothing
    // else happens.
    void openRecordsFolder_data()
    {
        QTest::addColumn<bool>("recordsIsFile"); // no folder can be made there
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("reason");
        QTest::newRow("before the first exam") << false << true << QString();
        QTest::newRow("no file manager") << false << false << "Не найдена программа для просмотра папок";
        QTest::newRow("folder cannot be made") << true << true << "Папку не удалось создать.";
    }
    void openRecordsFolder()
    {
        QFETCH(bool, recordsIsFile);
        QFETCH(bool, opens);
        QFETCH(QString, reason);
        QStringList opened;
        make([&](FakeStation &s) {
            s.dialogs.open = [&](const QUrl &u) {
                opened << u.toLocalFile();
                return opens;
            };
        });
        showAndWait();
        const QString records = st->dataDir() + "Records";
        if (recordsIsFile) {
            QFile file(records);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        button("BitBtn2")->click();
        QCOMPARE(opened, recordsIsFile ? QStringList() : QStringList{records});
        QCOMPARE(QFileInfo(records).isDir(), !recordsIsFile);
        if (reason.isEmpty()) {
            QVERIFY2(st->errors.isEmpty(), qPrintable(st->errors.join('\n')));
            return;
        }
        QCOMPARE(st->errors.size(), 1);
        const QString box = st->errors.first();
        QVERIFY2(box.startsWith(
                     "Записи ответов|Не удалось открыть папку: " + QDir::toNativeSeparators(records) + "\n"),
                 qPrintable(box));
        QVERIFY2(box.contains(reason), qPrintable(box));
    }

    void levelGauges_data()
    {
        QTest::addColumn<QString>("gauge");
        QTest::addColumn<int>("page");
        QTest::newRow("sound page") << "Gauge1" << 1;
        QTest::newRow("task 1 answer") << "Gauge3" << 12;
        QTest::newRow("task 2 answer") << "Gauge7" << 14;
        QTest::newRow("task 3 answer") << "Gauge9" << 16;
        QTest::newRow("task 3 all photos") << "Gauge15" << 18;
        QTest::newRow("task 4 answer") << "Gauge12" << 21;
    }
    void levelGauges()
    {
        QFETCH(QString, gauge);
        QFETCH(int, page);
        make();
        // a dialog of the sound page with a gauge of the same name is not fed
        auto *dialog = new QDialog(f->page(PageSound));
        auto *other = new QProgressBar(dialog);
        other->setObjectName(gauge);
        other->setRange(0, 100);
        other->setValue(0);
        f->showLevel(gauge, 57);
        QProgressBar *g = f->gauge(gauge);
        QVERIFY(g);
        QVERIFY(f->page(page)->isAncestorOf(g));
        QCOMPARE(g->value(), 57);
        QCOMPARE(other->value(), 0);
        f->showLevel(gauge, 250);
        QCOMPARE(g->value(), 100);
    }

    void resize_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("designed size") << QSize(819, 547) << QPoint(0, 0);
        QTest::newRow("larger") << QSize(900, 600) << QPoint(40, 26);
        // a smaller window scrolls over the pages instead of cutting them
        QTest::newRow("smaller") << QSize(700, 500) << QPoint(0, 0);
    }
    void resize()
    {
        QFETCH(QSize, client);
        QFETCH(QPoint, pos);
        make();
        f->setFixedSize(client);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTRY_COMPARE(f->size(), client);
        QCOMPARE(f->pageStack()->pos(), pos);
        QCOMPARE(f->findChild<QWidget *>("Panel1")->pos(), pos);
    }

    // The window shrinks to a small screen (1280x900 at double scaling is
    // 640x450) and every control of every page, "Далее >>" among them, can
    // be scrolled into view; at the designed size nothing scrolls.
    // The least scroll that shows [start, start + length) of the pages, or
    // its start when it is longer than the view.
    static void scrollTo(QScrollBar *bar, int start, int length, int view)
    {
        int v = bar->value();
        if (length > view || start < v)
            v = start;
        else if (start + length > v + view)
            v = start + length - view;
        bar->setValue(v);
    }
    void smallWindowReachesEveryControl_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::newRow("designed size") << QSize(819, 547);
        QTest::newRow("1280x900 at 2x") << QSize(640, 450);
        QTest::newRow("smallest") << QSize(320, 240);
    }
    void smallWindowReachesEveryControl()
    {
        QFETCH(QSize, client);
        make();
        f->resize(client);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTRY_COMPARE(f->size(), client);
        auto *scroll = f->findChild<QScrollArea *>("PageScroll");
        QVERIFY(scroll);
        const bool designed = client == QSize(819, 547);
        QCOMPARE(scroll->horizontalScrollBar()->isVisible(), !designed);
        QCOMPARE(scroll->verticalScrollBar()->isVisible(), !designed);
        f->variantList()->addItem("Вариант 1");
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam(); // fills the task pages from the sample variant
        f->exam()->cancel();
        QWidget *view = scroll->viewport();
        int nextButtons = 0;
        QStringList outOfView;
        for (int i = 0; i < PageCount; ++i) {
            f->pageStack()->setCurrentIndex(i);
            for (QWidget *w : f->page(i)->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                    || qobject_cast<QComboBox *>(w) || qobject_cast<QSlider *>(w);
                if (!control || !w->isVisibleTo(f))
                    continue;
                // scrolled to: the whole control, or from its top left as
                // much of it as the view holds
                const QRect r(w->mapTo(scroll->widget(), QPoint()), w->size());
                if (!designed) {
                    scrollTo(scroll->horizontalScrollBar(), r.left(), r.width(), view->width());
                    scrollTo(scroll->verticalScrollBar(), r.top(), r.height(), view->height());
                }
                const QRect seen = QRect(w->mapTo(view, QPoint()), w->size()) & view->rect();
                if (seen.width() < qMin(r.width(), view->width()) || seen.height() < qMin(r.height(), view->height()))
                    outOfView << QString("page %1: %2").arg(i).arg(w->objectName());
                if (auto *b = qobject_cast<QPushButton *>(w); b && b->text() == "Далее >>")
                    ++nextButtons;
            }
        }
        QVERIFY2(outOfView.isEmpty(), qPrintable(outOfView.join(", ")));
        QVERIFY(nextButtons >= 8);

        // the focus brings "Далее >>" into view, whether the program gives
        // it (a page focuses its button) or the student tabs to it
        f->pageStack()->setCurrentIndex(PageSound);
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QPushButton *next = button("Button6");
        QVERIFY(next && next->text() == "Далее >>" && next->isVisibleTo(f));
        auto inView = [&] { return view->rect().contains(QRect(next->mapTo(view, QPoint()), next->size())); };
        auto scrollHome = [&] {
            scroll->horizontalScrollBar()->setValue(0);
            scroll->verticalScrollBar()->setValue(0);
        };
        button("Button7")->setFocus(); // "<< Назад"
        scrollHome();
        QCOMPARE(inView(), designed);
        next->setFocus();
        QVERIFY(inView());
        button("Button7")->setFocus();
        scrollHome();
        int tabs = 0;
        do {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } while (QApplication::focusWidget() != next && ++tabs < 30);
        QCOMPARE(QApplication::focusWidget(), next);
        QVERIFY(inView());
    }

    // The first size on a screen: the designed one where it fits, else
    // the screen's room, never below the least the window may be made.
    void windowSizeOnScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("full HD") << QSize(1920, 1040) << QSize(819, 547);
        QTest::newRow("1280x900 at 2x, less a panel") << QSize(640, 418) << QSize(640, 418);
        QTest::newRow("narrow") << QSize(800, 1000) << QSize(800, 547);
        QTest::newRow("tiny") << QSize(200, 150) << QSize(320, 240);
        QTest::newRow("unknown") << QSize() << QSize(819, 547);
    }
    void windowSizeOnScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QCOMPARE(StationWindowSize(available), size);
    }

    void closeOutsideExam()
    {
        bool meterStopped = false, compacted = false;
        make([&](FakeStation &s) {
            s.sound.onMeterStop = [&] { meterStopped = true; };
            s.variants.onCompact = [&] { compacted = true; };
        });
        showAndWait(); // the meter runs from the start-up on
        st->variants.packList << "VemloEGEVarPack1";
        QFile ini(st->dataDir() + "Variants.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        QVERIFY(f->close());
        QVERIFY(st->questions.isEmpty());
        QVERIFY(meterStopped && compacted);
        QVERIFY(st->variants.packList.isEmpty());
    }

    void texts_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("text");
        QTest::newRow("welcome") << 0 << "Добро пожаловать!";
        QTest::newRow("warning") << 1 << "Если вы используете гарнитуру, подключаемую через порт USB, производите выбор устройста для записи и вопроизведения в настройках звука вашей системы (раздел \"Звук\" параметров рабочего стола). Задайте устройста для записи и воспроизведения ДО запуска станции записи ответов VemloЕГЭ English.";
        QTest::newRow("overview") << 4 << "Общее время ответа, включая время на подготовку - 15 минут.";
        QTest::newRow("task 1") << 5 << "Чтение вслух небольшого текста научно-популярного характера.";
        QTest::newRow("task 2") << 6 << "пять вопросов на основе ключевых слов.";
        QTest::newRow("task 3") << 7 << "Вам предлагается выбрать одну из трёх фотографий и описать её";
        QTest::newRow("task 4") << 8 << "Необходимо сравнить две фотографии на основе предложенного плана.";
        QTest::newRow("closing") << 9 << "Желаем успеха!";
        QTest::newRow("pre-start") << 10 << "Экзамен начнётся после нажатия на кнопку \"Start Test\".";
        QTest::newRow("countdown") << 3 << "Be ready for the test in";
        QTest::newRow("task 2 sentence") << 13 << "You have 20 seconds to ask each question.";
        QTest::newRow("task 3 sentence") << 15 << "You have to talk continuosly, starting with \"I've chosen photo number...\".";
        QTest::newRow("task 4 sentence") << 21 << "You will speak for not more than 2 minutes (12-15 sentences). You have to talk continuously.";
        QTest::newRow("finish") << 20 << "Поздравляем! Тестирование закончено.";
    }
    void texts()
    {
        QFETCH(int, page);
        QFETCH(QString, text);
        make();
        bool found = false;
        for (QLabel *l : f->page(page)->findChildren<QLabel *>())
            found = found || l->text() == text;
        QVERIFY2(found, qPrintable(text));
    }

    void accessibleNames()
    {
        make();
        QStringList missing;
        for (QWidget *w : f->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w)
                || qobject_cast<QComboBox *>(w) || qobject_cast<QProgressBar *>(w) || qobject_cast<QSlider *>(w);
            if (control && w->accessibleName().isEmpty())
                missing << w->objectName() + "(" + w->metaObject()->className() + ")";
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    // The task 4 photos of both formats lie right under their captions, side
    // by side, at the one size the pictures are made for, above the page's
    // foot; the shots of the pages go to page-shots/<format>/.
    void task4Photos_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("classic") << 1;
        QTest::newRow("2022") << 2;
    }
    void task4Photos()
    {
        QFETCH(int, format);
        make();
        if (format == 2)
            st->adjustVariant = [](ExamVariant &v) {
                v.Format = 2;
                v.Task2Questions = {"location of the centre", "age of visitors", "equipment to bring",
                                    "price of a first visit", ""};
                v.Task4Text = QStringLiteral("Your class is preparing a project called \"Ways of "
                                             "travelling\". You have found two photos to "
                                             "illustrate it. Leave a voice message for your friend about the "
                                             "project. You have 2.5 minutes "
                                             "to get ready and no more than 3 minutes to speak (12-15 "
                                             "sentences). In your message you should:");
                v.Task4Items = {
                    "explain your choice of the illustrations for the project by briefly describing "
                    "them and noting the differences",
                    "mention the advantages (1-2) of the two ways of travelling",
                    "mention the disadvantages (1-2) of the two ways of travelling",
                    "express your opinion on the subject of the project: which way of travelling you "
                    "prefer and why",
                    ""};
            };
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->variantList()->addItem("Вариант 1");
        f->surnameEdit()->setText("Иванов");
        f->firstNameEdit()->setText("Иван");
        f->classEdit()->setText("11А");
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam();
        f->exam()->cancel();
        const QString dir = QStringLiteral(VEMLO_TEST_BINARY_DIR "/page-shots/%1")
                                .arg(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(dir));
        for (int p : {int(PageTask4Prep), int(PageTask4Rec)}) {
            f->pageStack()->setCurrentIndex(p);
            QWidget *page = f->page(p);
            QApplication::processEvents();
            QVERIFY(f->grab().toImage().save(
                QStringLiteral("%1/page-%2-%3.png").arg(dir).arg(p).arg(page->objectName())));
            // the foot of the page: the status line's bar
            auto *bar = page->findChild<QProgressBar *>(QStringLiteral("ProgressBar%1").arg(p));
            QVERIFY(bar);
            const int foot = bar->mapTo(page, QPoint(0, 0)).y();
            QRect photos[2];
            for (int i = 0; i < 2; ++i) {
                auto *photo = page->findChild<QLabel *>(QStringLiteral("Photo%1_%2").arg(p).arg(i + 1));
                QVERIFY(photo);
                QLabel *caption = nullptr;
                for (QLabel *l : page->findChildren<QLabel *>())
                    if (l->text() == QStringLiteral("Photo %1").arg(i + 1))
                        caption = l;
                QVERIFY(caption);
                QCOMPARE(photo->size(), QSize(230, 150));
                const QRect pr(photo->mapTo(page, QPoint(0, 0)), photo->size());
                const QRect cr(caption->mapTo(page, QPoint(0, 0)), caption->size());
                // the caption's text is drawn centred in its label; the
                // photo starts where the label ends
                const int textBottom = cr.center().y() + caption->fontMetrics().height() / 2;
                QVERIFY2(pr.top() >= cr.bottom() && pr.top() - textBottom <= 12,
                         qPrintable(QStringLiteral("photo %1 at %2, its caption's text ends at %3")
                                        .arg(i + 1)
                                        .arg(pr.top())
                                        .arg(textBottom)));
                QVERIFY(qAbs(pr.center().x() - cr.center().x()) <= 2);
                QVERIFY2(pr.bottom() < foot, "the photo overlaps the page's foot");
                photos[i] = pr;
            }
            QCOMPARE(photos[0].top(), photos[1].top());
            QVERIFY(photos[0].right() < photos[1].left());
        }
    }

    // Every page as the student sees it, for a person to look at.
    void pageShots()
    {
        make();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        f->variantList()->addItem("Вариант 1");
        f->surnameEdit()->setText("Иванов");
        f->firstNameEdit()->setText("Иван");
        f->classEdit()->setText("11А");
        const QString dir = QStringLiteral(VEMLO_TEST_BINARY_DIR) + "/page-shots";
        QVERIFY(QDir().mkpath(dir));
        auto save = [&](int i) {
            f->pageStack()->setCurrentIndex(i);
            const QImage shot = f->grab().toImage();
            QCOMPARE(shot.size(), QSize(819, 547));
            const QString file = QStringLiteral("%1/page-%2-%3.png").arg(dir).arg(i, 2, 10, QLatin1Char('0'))
                                     .arg(f->page(i)->objectName());
            QVERIFY(shot.save(file));
        };
        // the start page as the student first sees it, under its welcome
        save(PageStart);
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam(); // fills the task pages from the sample variant
        f->exam()->cancel();
        for (int i = PageStart + 1; i < PageCount; ++i)
            save(i);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
