// Help menu, help file opening and the About dialog.
#include "About.h"
#include "BuildSettings.h"
#include "ExamProfile.h"
#include "HelpMenu.h"
#include "Param.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

class TestAbout : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString prDataDir;
    QString ini;
    QList<QUrl> opened;

    QString helpFile() const { return DataDirFor(prDataDir) + kHelpFileName; }
    static bool writeFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("<html></html>") > 0;
    }

    // Runs call while answering the first message box it shows: its
    // caption and text are kept, and the box is closed.
    static QStringList catchBoxes(const std::function<void()> &call)
    {
        QStringList boxes;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxes << box->windowTitle() + '|' + box->text();
                box->done(QMessageBox::Ok);
            }
        });
        watch.start();
        call();
        return boxes;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        prDataDir = tmp.filePath("all users");
        ini = DataDirFor(prDataDir) + "setting.ini";
        QVERIFY(QDir().mkpath(DataDirFor(prDataDir)));
        QVERIFY(writeFile(helpFile()));
        SetUrlOpener([this](const QUrl &u) {
            opened << u;
            return true;
        });
    }
    void init()
    {
        QFile::remove(ini);
        opened.clear();
    }

    void showingReadsVerUpdate_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("no file") << QByteArray() << true;
        QTest::newRow("no key") << QByteArray("[options]\r\nMusic=1\r\n") << true;
        QTest::newRow("True") << QByteArray("[options]\r\nVerUpdate=True\r\n") << true;
        QTest::newRow("False") << QByteArray("[options]\r\nVerUpdate=False\r\n") << false;
        QTest::newRow("TRUE upper case") << QByteArray("[options]\r\nVerUpdate=TRUE\r\n") << false;
        QTest::newRow("true lower case") << QByteArray("[options]\r\nVerUpdate=true\r\n") << false;
        QTest::newRow("empty") << QByteArray("[options]\r\nVerUpdate=\r\n") << false;
    }
    void showingReadsVerUpdate()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ticked);
        if (!content.isEmpty()) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        AboutDialog form(ini);
        {
            // A stale state in the box, put there without the dialog hearing of it.
            const QSignalBlocker quiet(form.autoUpdateBox);
            form.autoUpdateBox->setChecked(!ticked);
        }
        form.show();
        QCOMPARE(form.autoUpdateBox->isChecked(), ticked);
        // Showing writes nothing.
        QCOMPARE(QFile::exists(ini), !content.isEmpty());
    }

    void checkBoxWritesAtOnce()
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("; kept\r\n[options]\r\nRootDir=/x/\r\nVerUpdate=True\r\n");
        f.close();
        AboutDialog form(ini);
        form.show();
        QVERIFY(form.autoUpdateBox->isChecked());
        QTest::mouseClick(form.autoUpdateBox, Qt::LeftButton);
        QCOMPARE(IniReadString(ini, "options", "VerUpdate", "?"), QString("False"));
        QTest::mouseClick(form.autoUpdateBox, Qt::LeftButton);
        QCOMPARE(IniReadString(ini, "options", "VerUpdate", "?"), QString("True"));
        QCOMPARE(IniReadString(ini, "options", "RootDir", "?"), QString("/x/"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("; kept\r\n"));
    }

    // However the box changes (mouse, key, a screen reader's toggle action,
    // code), the setting follows at once.
    void checkBoxWritesEveryChange_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"mouse", "space key", "accessible toggle", "setChecked"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void checkBoxWritesEveryChange()
    {
        QFETCH(QString, how);
        AboutDialog form(ini);
        form.show();
        QVERIFY(form.autoUpdateBox->isChecked());
        QVERIFY(!QFile::exists(ini));
        for (const char *expected : {"False", "True"}) {
            if (how == "mouse") {
                QTest::mouseClick(form.autoUpdateBox, Qt::LeftButton);
            } else if (how == "space key") {
                QTest::keyClick(form.autoUpdateBox, Qt::Key_Space);
            } else if (how == "accessible toggle") {
                QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(form.autoUpdateBox);
                QVERIFY(iface && iface->actionInterface());
                iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            } else {
                form.autoUpdateBox->setChecked(!form.autoUpdateBox->isChecked());
            }
            QCOMPARE(form.autoUpdateBox->isChecked(), qstrcmp(expected, "True") == 0);
            QCOMPARE(IniReadString(ini, "options", "VerUpdate", "?"), QString::fromLatin1(expected));
        }
        // Showing again puts the stored value back and writes nothing more.
        IniWriteString(ini, "options", "VerUpdate", "TRUE");
        form.hide();
        form.show();
        QVERIFY(!form.autoUpdateBox->isChecked());
        QCOMPARE(IniReadString(ini, "options", "VerUpdate", "?"), QString("TRUE"));
    }

    void dialogLayout()
    {
        AboutDialog form(ini);
        QCOMPARE(form.objectName(), QString("Form7"));
        QCOMPARE(form.windowTitle(), QString("О программе"));
        QCOMPARE(form.size(), QSize(686, 298));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!form.isModal());
        const QList<QPair<const char *, QString>> texts = {
            {"Label1", "VemloЕГЭ English"},
            {"Label2", "персональный"},
            {"Label3", "Версия 1.2"},
            {"Label6", QString(VEMLO_MAKER_SITE)},
        };
        for (const auto &[name, text] : texts) {
            auto *l = form.findChild<QLabel *>(name);
            QVERIFY2(l, name);
            QCOMPARE(l->text(), text);
            QCOMPARE(l->accessibleName(), text);
        }
        QCOMPARE(form.findChild<QCheckBox *>("CheckBox1")->text(),
                 QString("Проверять обновления программы автоматически"));
        QVERIFY(!form.findChild<QLabel *>("Image1")->pixmap().isNull());
        QCOMPARE(form.makerSiteLink->cursor().shape(), Qt::PointingHandCursor);
    }

    void linkOpensMakerSite()
    {
        AboutDialog form(ini);
        form.show();
        QTest::mouseClick(form.makerSiteLink, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(QString(VEMLO_MAKER_SITE))});
    }

    void helpMenuItems()
    {
        QWidget owner;
        HelpMenu menu(prDataDir, &owner);
        QCOMPARE(menu.popupMenu->objectName(), QString("PopupMenu1"));
        const QList<QAction *> items = menu.popupMenu->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QString("N1"));
        QCOMPARE(items[0]->text(), QString("Справка"));
        QCOMPARE(items[0]->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(items[1]->objectName(), QString("N2"));
        QCOMPARE(items[1]->text(), QString("О программе"));
        QVERIFY(items[1]->shortcut().isEmpty());
    }

    void helpButtonAnyMouseButton_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void helpButtonAnyMouseButton()
    {
        QFETCH(Qt::MouseButton, button);
        QWidget owner;
        owner.resize(300, 200);
        auto *help = new QPushButton("?", &owner);
        help->setObjectName("SpeedButton17");
        HelpMenu menu(prDataDir, &owner);
        menu.attachTo(help);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QTest::mousePress(help, button);
        QTRY_VERIFY(menu.popupMenu->isVisible());
        menu.popupMenu->hide();
        QVERIFY(opened.isEmpty());
    }

    void helpItemOpensHelpFile()
    {
        QWidget owner;
        HelpMenu menu(prDataDir, &owner);
        menu.helpItem->trigger();
        const QString expected = prDataDir + "/VemloEGEPersonal/VemloEGEPersonalHelp.html";
        QCOMPARE(HelpFilePath(prDataDir), expected);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(expected)});
        QVERIFY(opened[0].toLocalFile().contains("all users")); // blanks survive
        // F1 of the main window takes the same way.
        OpenHelpFile(prDataDir);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1], opened[0]);
    }

    // A shared installation has no copy in the data folder: the help in
    // RootDir is opened; the user's own copy wins when there is one.
    void helpOfSharedInstallation()
    {
        QTemporaryDir box;
        const QString pr = box.filePath("all users");
        const QString data = pr + "/VemloEGEPersonal/";
        const QString shared = box.filePath("usr share/vemlo-ege/");
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(shared));
        IniWriteString(data + "setting.ini", "options", "RootDir", shared);
        QCOMPARE(HelpFilePath(pr), data + "VemloEGEPersonalHelp.html"); // neither there
        QFile f(shared + "VemloEGEPersonalHelp.html");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(HelpFilePath(pr), shared + "VemloEGEPersonalHelp.html");
        QFile own(data + "VemloEGEPersonalHelp.html");
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.close();
        QCOMPARE(HelpFilePath(pr), data + "VemloEGEPersonalHelp.html");
    }

    // A help file that is missing or that no program opens gets a box
    // naming the file and why; an opened one gets none.
    void helpOpenFailureShowsPath_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("reason");
        QTest::newRow("opened") << true << true << QString();
        QTest::newRow("no browser") << true << false << "Не найдена программа для просмотра веб-страниц";
        QTest::newRow("file missing") << false << true << "Файл не найден";
    }
    void helpOpenFailureShowsPath()
    {
        QFETCH(bool, present);
        QFETCH(bool, opens);
        QFETCH(QString, reason);
        SetUrlOpener([&](const QUrl &u) {
            opened << u;
            return opens;
        });
        if (!present)
            QVERIFY(QFile::remove(helpFile()));
        QWidget owner;
        owner.show();
        HelpMenu menu(prDataDir, &owner);
        bool result = true;
        const QStringList boxes = catchBoxes([&] { result = OpenHelpFile(prDataDir, &owner); });
        // the same from the menu item
        const QStringList menuBoxes = catchBoxes([&] { menu.helpItem->trigger(); });
        SetUrlOpener([this](const QUrl &u) {
            opened << u;
            return true;
        });
        QVERIFY(writeFile(helpFile()));
        QCOMPARE(opened.size(), present ? 2 : 0); // a missing file is not handed on
        QCOMPARE(result, reason.isEmpty());
        QCOMPARE(menuBoxes, boxes);
        if (reason.isEmpty()) {
            QVERIFY(boxes.isEmpty());
            return;
        }
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith("Справка|Не удалось открыть файл справки: "
                                     + QDir::toNativeSeparators(helpFile()) + "\n"),
                 qPrintable(boxes[0]));
        QVERIFY2(boxes[0].contains(reason), qPrintable(boxes[0]));
    }

    void aboutItemShowsAboutNotModal()
    {
        QWidget owner;
        owner.show();
        HelpMenu menu(prDataDir, &owner);
        menu.aboutItem->trigger();
        AboutDialog *f = menu.aboutDialog();
        QVERIFY(f->isVisible());
        QVERIFY(!f->isModal());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(f->autoUpdateBox->isChecked());
        menu.showAbout(); // a second call reuses the same dialog
        QCOMPARE(owner.findChildren<AboutDialog *>().size(), 1);
    }

    static QString helpSource()
    {
        QFile f(QString(VEMLO_TEST_SOURCE_DIR) + "/station/about/help/VemloEGEPersonalHelp.html");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Text of an HTML fragment without its tags, blanks folded.
    static QString plain(QString html)
    {
        html.remove(QRegularExpression("<[^>]*>"));
        return html.replace("&gt;", ">").replace("&lt;", "<").replace("&amp;", "&").simplified();
    }

    void helpFileSource()
    {
        QFile f(QString(VEMLO_TEST_SOURCE_DIR) + "/station/about/help/VemloEGEPersonalHelp.html");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QString text = QString::fromUtf8(bytes);
        QCOMPARE(text.toUtf8(), bytes); // valid UTF-8, as its meta tag says
        QVERIFY(text.contains("<meta charset=\"utf-8\">"));
        QVERIFY(text.contains("lang=\"ru\""));
        // Each anchor is given once, and every in-page link has its target.
        QSet<QString> ids;
        for (auto it = QRegularExpression("\\sid=\"([^\"]*)\"").globalMatch(text); it.hasNext();) {
            const QString id = it.next().captured(1);
            QVERIFY2(!id.isEmpty() && !ids.contains(id), qPrintable("anchor given twice or empty: " + id));
            ids << id;
        }
        int links = 0;
        for (auto it = QRegularExpression("href=\"([^\"]*)\"").globalMatch(text); it.hasNext(); ++links) {
            const QString target = it.next().captured(1);
            QVERIFY2(target.startsWith('#'), qPrintable("link out of the file: " + target));
            QVERIFY2(ids.contains(target.mid(1)), qPrintable("link without its anchor: " + target));
        }
        QVERIFY(links > 0);
    }

    // The table of contents lists every section in order: item N leads to the
    // heading "N. " + the item's own title.
    void helpContentsMatchSections()
    {
        const QString text = helpSource();
        QVERIFY(!text.isEmpty());
        const int navEnd = text.indexOf("</nav>");
        QVERIFY(navEnd > 0);
        QStringList toc;
        QRegularExpression item("<li><a href=\"#([^\"]+)\">(.*?)</a></li>");
        for (auto it = item.globalMatch(text.left(navEnd)); it.hasNext();) {
            const auto m = it.next();
            toc << m.captured(1) + '|' + plain(m.captured(2));
        }
        QStringList sections;
        QRegularExpression heading("<h2 id=\"([^\"]+)\">(.*?)</h2>");
        for (auto it = heading.globalMatch(text, navEnd); it.hasNext();) {
            const auto m = it.next();
            const QString title = plain(m.captured(2));
            const QString number = QString::number(sections.size() + 1) + ". ";
            QVERIFY2(title.startsWith(number), qPrintable(title));
            sections << m.captured(1) + '|' + title.mid(number.size());
        }
        QVERIFY(sections.size() >= 10);
        QCOMPARE(toc, sections);
    }

    // Each format's table gives each task's preparation and answer times and
    // whether "End Answer" is offered, as the exam runs them.
    void helpTimingsFollowProfiles_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("profile");
        QTest::newRow("format up to 2022") << "classic" << int(ExamProfileId::Classic);
        QTest::newRow("format from 2022") << "y2022" << int(ExamProfileId::Y2022);
    }
    void helpTimingsFollowProfiles()
    {
        QFETCH(QString, prefix);
        QFETCH(int, profile);
        const ExamProfile &p = ExamProfileFor(profile);
        QCOMPARE(int(p.id), profile);
        const QString text = helpSource();
        // the section names the format as the station does
        const int section = text.indexOf("<h2 id=\"" + prefix + "\">");
        QVERIFY(section > 0);
        QVERIFY2(text.indexOf("«" + p.name + "»", section) > section, qPrintable(p.name));
        for (int task = 1; task <= 4; ++task) {
            const QString id = QStringLiteral("%1-task%2").arg(prefix).arg(task);
            const QRegularExpressionMatch row =
                QRegularExpression("<tr id=\"" + id + "\">(.*?)</tr>",
                                   QRegularExpression::DotMatchesEverythingOption)
                    .match(text);
            QVERIFY2(row.hasMatch(), qPrintable(id));
            QStringList cells;
            QRegularExpression cell("<td>(.*?)</td>", QRegularExpression::DotMatchesEverythingOption);
            for (auto it = cell.globalMatch(row.captured(1)); it.hasNext();)
                cells << plain(it.next().captured(1));
            QCOMPARE(cells.size(), 5);
            QCOMPARE(cells[0], QString::number(task));
            QString preparation = "нет", answer;
            bool endAnswer = false;
            for (const ExamPhase &ph : p.phases) {
                if (ph.task != task)
                    continue;
                if (!ph.isAnswer()) {
                    preparation = FormatMmSs(ph.length);
                    continue;
                }
                endAnswer = ph.endAnswer;
                // questions heard by cue: their count times the answer time,
                // where every question has the same
                bool even = !ph.cues.isEmpty();
                for (const ExamCue &c : ph.cues)
                    even = even && c.answer == ph.cues[0].answer;
                answer =
                    even && ph.cues[0].listen > 0
                        ? QStringLiteral("%1 × %2").arg(ph.cues.size()).arg(FormatMmSs(ph.cues[0].answer))
                        : FormatMmSs(ph.length);
            }
            QVERIFY2(cells[2] == preparation || cells[2].startsWith(preparation + ' '),
                     qPrintable(id + ": " + cells[2]));
            QVERIFY2(cells[3] == answer || cells[3].startsWith(answer + ':')
                         || cells[3].startsWith(answer + ' '),
                     qPrintable(id + ": " + cells[3] + " / " + answer));
            QCOMPARE(cells[4], endAnswer ? QString("есть") : QString("нет"));
        }
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
