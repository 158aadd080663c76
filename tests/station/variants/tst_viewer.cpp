#include "Param.h"
#include "VariantFormat.h"
#include "VariantTestData.h"
#include "ViewerForm.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// A line of about 130 characters, too long for one line of any field.
QString longLine(int i)
{
    return QStringLiteral(
               "point %1: explain which of the two ways of spending a weekend shown in the pictures "
               "you would choose for yourself and say why END%1")
        .arg(i + 1);
}

struct Box {
    QString caption;
    QString text;
};

// A data folder with the built-in variant (all pictures, one of them large)
// and pack 2, whose variant 1 has only the task 2 picture.
void makeDataDir(const QString &dataDir)
{
    QDir().mkpath(dataDir + "Variants/EGE/Pack0");
    QDir().mkpath(dataDir + "Variants/EGE/Pack2");
    QDir().mkpath(dataDir + "src");
    VariantContent v0 = testdata::variant(0x3F);
    testdata::setPicture(v0, 5, testdata::jpeg(5, 2000, 1000));
    SaveVariant(v0, dataDir + "src/0.vrf");
    PackVariantFile(dataDir + "src/0.vrf", dataDir + "Variants/EGE/Pack0/0.vrfp");
    VariantContent v1 = testdata::variant(0x01);
    v1.Task1Text = "Pack 2 wording";
    v1.Task3Items[4] = "pack 2 item";
    SaveVariant(v1, dataDir + "src/1.vrf");
    PackVariantFile(dataDir + "src/1.vrf", dataDir + "Variants/EGE/Pack2/1.vrfp");
    QDir().mkpath(dataDir + "Variants/EGE/Pack3");
    // The pack holds the entry named by its first character: "1.vrf".
    QDir().mkpath(dataDir + "src3");
    SaveVariant(testdata::variant2022(), dataDir + "src3/1.vrf");
    PackVariantFile(dataDir + "src3/1.vrf", dataDir + "Variants/EGE/Pack3/1.vrfp");
    // Pack 4 (classic): the first question and plan points a long line;
    // pack 5 (2022): every question and plan point one.
    VariantContent longClassic = testdata::variant(0x3F);
    VariantContent long2022 = testdata::variant2022(0x31);
    longClassic.Task2Questions[0] = longLine(0);
    longClassic.Task3Items[0] = longLine(0);
    longClassic.Task4Items[0] = longLine(0);
    for (size_t i = 0; i < 5; ++i) {
        long2022.InterviewQuestions[i] = longLine(int(i));
        if (i < 4) {
            long2022.Task2Questions[i] = longLine(int(i));
            long2022.Task4Items[i] = longLine(int(i));
        }
    }
    for (int pack : {4, 5}) {
        const QString src = dataDir + QStringLiteral("src%1/").arg(pack);
        QDir().mkpath(src);
        QDir().mkpath(dataDir + QStringLiteral("Variants/EGE/Pack%1").arg(pack));
        SaveVariant(pack == 4 ? longClassic : long2022, src + "1.vrf");
        PackVariantFile(src + "1.vrf", dataDir + QStringLiteral("Variants/EGE/Pack%1/1.vrfp").arg(pack));
    }
    const QString list = dataDir + "Variants.ini";
    IniWriteString(list, "list", "VemloEGEVarPack0", "Pack0");
    IniWriteString(list, "list", "VemloEGEVarPack2", "Pack2");
    IniWriteString(list, "VemloEGEVarPack0", "Вариант 0", "Variants\\EGE\\Pack0\\0.vrfp");
    IniWriteString(list, "VemloEGEVarPack2", "Вариант 1 Пакет 2", "Variants\\EGE\\Pack2\\1.vrfp");
    IniWriteString(list, "VemloEGEVarPack2", "Вариант 2 Пакет 2", "Variants\\EGE\\Pack2\\2.vrfp");
    IniWriteString(list, "list", "VemloEGEVarPack3", "Pack3");
    IniWriteString(list, "VemloEGEVarPack3", "Вариант 1 Пакет 3", "Variants\\EGE\\Pack3\\1.vrfp");
    for (int pack : {4, 5}) {
        IniWriteString(list, "list", QStringLiteral("VemloEGEVarPack%1").arg(pack),
                       QStringLiteral("Pack%1").arg(pack));
        IniWriteString(list, QStringLiteral("VemloEGEVarPack%1").arg(pack),
                       QStringLiteral("Вариант 1 Пакет %1").arg(pack),
                       QStringLiteral("Variants\\EGE\\Pack%1\\1.vrfp").arg(pack));
    }
}

// Fields of a tab that show (not hidden by the variant's format).
QList<QTextEdit *> shownFields(QWidget *tab)
{
    QList<QTextEdit *> out;
    for (QTextEdit *e : tab->findChildren<QTextEdit *>())
        if (e->isVisibleTo(tab))
            out << e;
    return out;
}

int shownPhotoGroups(QWidget *tab)
{
    int n = 0;
    for (QGroupBox *g : tab->findChildren<QGroupBox *>())
        if (g->title().startsWith(QStringLiteral("Изображение ")) && g->isVisibleTo(tab))
            ++n;
    return n;
}

} // namespace

class TestViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void layout();
    void showsVariant();
    void reopenLoadsAfresh();
    void shows2022Variant();
    void formatLayout_data();
    void formatLayout();
    void longLinesWrap_data();
    void longLinesWrap();
    void readError_data();
    void readError();

private:
    void open(VariantViewer &form, const QString &name)
    {
        form.setWindowTitle(name);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    QTemporaryDir m_tmp;
    QString m_data;
    QString m_scratchRoot;
};

void TestViewer::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_data = m_tmp.filePath("data") + "/";
    m_scratchRoot = m_tmp.filePath("tmp") + "/";
    QDir().mkpath(m_scratchRoot);
    makeDataDir(m_data);
}

void TestViewer::layout()
{
    VariantViewer form(m_data, m_scratchRoot);
    QCOMPARE(form.objectName(), QString("TForm8"));
    QCOMPARE(form.windowTitle(), QString("Просмотр варианта VemloEGE"));
    QCOMPARE(form.size(), QSize(886, 576));
    QVERIFY(!form.isModal());
    QCOMPARE(form.taskTabs->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(form.taskTabs->tabText(i), QStringLiteral("Задание %1").arg(i + 1));
    QCOMPARE(form.closeTimer->interval(), 100);
    QVERIFY(!form.closeTimer->isActive());
    for (int i = 1; i <= 5; ++i) {
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo%1").arg(i));
        QVERIFY(memo && memo->isReadOnly());
        QCOMPARE(memo->font().pixelSize(), 21);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    for (int i = 1; i <= 15; ++i) {
        auto *edit = form.findChild<QTextEdit *>(QStringLiteral("Edit%1").arg(i));
        QVERIFY(edit && edit->isReadOnly());
    }
    for (int i = 1; i <= 6; ++i)
        QVERIFY(form.findChild<QLabel *>(QStringLiteral("Image%1").arg(i)));
    QStringList groups;
    for (QGroupBox *g : form.findChildren<QGroupBox *>())
        groups << g->title();
    QCOMPARE(groups.count("Изображение 1"), 2);
    QCOMPARE(groups.count("Вопросы (фразы) к заданию"), 2);
    QVERIFY(groups.contains("Вопросы к заданию"));
    QVERIFY(groups.contains("Изображение"));
}

void TestViewer::showsVariant()
{
    VariantViewer form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, "Вариант 0");
    QVERIFY(boxes.isEmpty());
    const VariantContent v = testdata::variant();
    QCOMPARE(form.taskTabs->currentIndex(), 0);
    QCOMPARE(form.task1WordingPane->toPlainText(), v.Task1Text);
    QCOMPARE(form.readingPane->toPlainText(), v.ReadingText);
    QCOMPARE(form.task4WordingPane->toPlainText(), v.Task4Text);
    QCOMPARE(form.task2Fields[3]->toPlainText(), v.Task2Questions[3]);
    QCOMPARE(form.task3Fields[4]->toPlainText(), v.Task3Items[4]);
    QCOMPARE(form.task4Fields[0]->toPlainText(), v.Task4Items[0]);
    // The scratch folder is gone after the load.
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Every picture shows, scaled down proportionally where it is too big.
    form.taskTabs->setCurrentIndex(3);
    QTRY_VERIFY(form.pictureLabels[4]->isVisible());
    for (QLabel *image : form.pictureLabels)
        QVERIFY(!image->pixmap().isNull());
    QLabel *big = form.pictureLabels[4];
    const QPixmap shown = big->pixmap();
    QVERIFY(shown.width() <= big->contentsRect().width());
    QVERIFY(shown.height() <= big->contentsRect().height());
    QVERIFY(shown.width() < 2000);
    QVERIFY(qAbs(shown.width() - 2 * shown.height()) <= 2);
    form.close();
    // a closed viewer holds no pictures
    for (QLabel *image : form.pictureLabels)
        QVERIFY(image->pixmap().isNull());
}

void TestViewer::reopenLoadsAfresh()
{
    VariantViewer form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, "Вариант 0");
    form.taskTabs->setCurrentIndex(2);
    form.close();
    open(form, "Вариант 1 Пакет 2");
    QVERIFY(boxes.isEmpty());
    QCOMPARE(form.taskTabs->currentIndex(), 0);
    QCOMPARE(form.task1WordingPane->toPlainText(), QString("Pack 2 wording"));
    QCOMPARE(form.task3Fields[4]->toPlainText(), QString("pack 2 item"));
    QVERIFY(!form.pictureLabels[0]->pixmap().isNull());
    // Photos this variant lacks are cleared, not left from the last one.
    for (size_t i = 1; i < form.pictureLabels.size(); ++i)
        QVERIFY(form.pictureLabels[i]->pixmap().isNull());
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    form.close();
}

// Task 3 of a 2022 variant is the interview: its fields show the questions.
void TestViewer::shows2022Variant()
{
    VariantViewer form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, "Вариант 1 Пакет 3");
    QVERIFY(boxes.isEmpty());
    const VariantContent v = testdata::variant2022();
    QCOMPARE(form.task3WordingPane->toPlainText(), v.Task3Text);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(form.task3Fields[size_t(i)]->toPlainText(), v.InterviewQuestions[size_t(i)]);
    QCOMPARE(form.task2Fields[3]->toPlainText(), v.Task2Questions[3]);
    QCOMPARE(form.task4Fields[4]->toPlainText(), QString());
    QVERIFY(!form.pictureLabels[0]->pixmap().isNull());
    for (size_t i : {1, 2, 3})
        QVERIFY(form.pictureLabels[i]->pixmap().isNull());
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    form.close();
}

// Each format's own tabs: as many fields as its tasks have questions and
// plan points, and only the photos it has; opening a variant of the other
// format afterwards brings that one's layout back.
void TestViewer::formatLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QList<int>>("fields");  // tabs 2, 3, 4
    QTest::addColumn<QList<int>>("photos");  // tabs 3, 4
    QTest::addColumn<QStringList>("titles"); // of the lists of tabs 2, 3, 4
    QTest::newRow("classic") << "Вариант 0"
                             << "Вариант 1 Пакет 3" << QList<int>{5, 5, 5} << QList<int>{3, 2}
                             << QStringList{"Вопросы к заданию", "Вопросы (фразы) к заданию",
                                            "Вопросы (фразы) к заданию"};
    QTest::newRow("2022") << "Вариант 1 Пакет 3"
                          << "Вариант 0" << QList<int>{4, 5, 4} << QList<int>{0, 2}
                          << QStringList{"Вопросы к заданию", "Вопросы интервью", "План ответа"};
}

void TestViewer::formatLayout()
{
    QFETCH(QString, name);
    QFETCH(QString, other);
    QFETCH(QList<int>, fields);
    QFETCH(QList<int>, photos);
    QFETCH(QStringList, titles);
    VariantViewer form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, other);
    form.close();
    open(form, name);
    QVERIFY(boxes.isEmpty());
    for (int t = 1; t < 4; ++t) {
        QWidget *tab = form.taskTabs->widget(t);
        form.taskTabs->setCurrentIndex(t);
        QCOMPARE(shownFields(tab).size(), fields[t - 1]);
        // the first fields show, in order, each under its own caption
        for (int i = 0; i < fields[t - 1]; ++i) {
            auto *field = tab->findChild<QTextEdit *>(QStringLiteral("Edit%1").arg(5 * (t - 1) + 1 + i));
            QVERIFY(field && field->isVisibleTo(tab));
            // a screen reader names it by its caption
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(field);
            QVERIFY(a);
            const QString said = a->text(QAccessible::Name);
            QVERIFY2(said.startsWith(t == 3 && titles[2] == "План ответа" ? "Пункт плана " : "Вопрос ")
                         && said.endsWith(QStringLiteral("%1:").arg(i + 1)),
                     qPrintable(said));
        }
        QStringList lists;
        for (QGroupBox *g : tab->findChildren<QGroupBox *>())
            if (!g->title().startsWith(QStringLiteral("Изображение")))
                lists << g->title();
        QCOMPARE(lists, QStringList{titles[t - 1]});
        if (t >= 2)
            QCOMPARE(shownPhotoGroups(tab), photos[t - 2]);
        // every photo that shows has its picture: no empty panels
        for (QGroupBox *g : tab->findChildren<QGroupBox *>())
            if (g->isVisibleTo(tab))
                for (QLabel *image : g->findChildren<QLabel *>(QRegularExpression("^Image\\d$")))
                    QVERIFY2(!image->pixmap().isNull(), qPrintable(image->objectName()));
        QVERIFY(QDir().mkpath(QStringLiteral(VEMLO_TEST_BINARY_DIR "/page-shots")));
        QVERIFY(form.grab().save(QStringLiteral(VEMLO_TEST_BINARY_DIR "/page-shots/viewer-%1-tab%2.png")
                                     .arg(QString::fromLatin1(QTest::currentDataTag()))
                                     .arg(t + 1)));
    }
    form.close();
}

// A question or plan point too long for one line wraps and shows whole,
// inside its tab, on every tab of both formats, and so do the fields
// beside it.
void TestViewer::longLinesWrap_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("longOnes"); // the first fields holding a long line
    QTest::newRow("classic task 2") << "Вариант 1 Пакет 4" << 1 << 5 << 1;
    QTest::newRow("classic task 3") << "Вариант 1 Пакет 4" << 2 << 5 << 1;
    QTest::newRow("classic task 4") << "Вариант 1 Пакет 4" << 3 << 5 << 1;
    QTest::newRow("2022 task 2") << "Вариант 1 Пакет 5" << 1 << 4 << 4;
    QTest::newRow("2022 interview") << "Вариант 1 Пакет 5" << 2 << 5 << 5;
    QTest::newRow("2022 task 4") << "Вариант 1 Пакет 5" << 3 << 4 << 4;
}

void TestViewer::longLinesWrap()
{
    QFETCH(QString, name);
    QFETCH(int, tab);
    QFETCH(int, count);
    QFETCH(int, longOnes);
    VariantViewer form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, name);
    QVERIFY(boxes.isEmpty());
    form.taskTabs->setCurrentIndex(tab);
    QWidget *page = form.taskTabs->widget(tab);
    QTRY_VERIFY(page->isVisible());
    const QList<QTextEdit *> fields = shownFields(page);
    QCOMPARE(fields.size(), count);
    // the fields settle once their text has been laid out at their width
    QTRY_VERIFY(std::all_of(fields.cbegin(), fields.cend(), [](QTextEdit *e) {
        return e->document()->size().height() <= e->viewport()->height();
    }));
    QVERIFY(QDir().mkpath(QStringLiteral(VEMLO_TEST_BINARY_DIR "/page-shots")));
    QVERIFY(form.grab().save(QStringLiteral(VEMLO_TEST_BINARY_DIR "/page-shots/viewer-long-%1.png")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));
    const QRect inside = page->rect();
    for (int i = 0; i < count; ++i) {
        QTextEdit *e = fields[i];
        if (i < longOnes) {
            QCOMPARE(e->toPlainText(), longLine(i));
            const int lineHeight = e->fontMetrics().lineSpacing();
            QVERIFY2(e->document()->size().height() > 1.5 * lineHeight, "the line wraps");
        }
        QCOMPARE(e->verticalScrollBar()->maximum(), 0);
        QVERIFY2(inside.contains(QRect(e->mapTo(page, QPoint(0, 0)), e->size())),
                 qPrintable(e->objectName() + " lies outside its tab"));
        // the last word is on screen: its line lies within the viewport
        QTextCursor end(e->document());
        end.movePosition(QTextCursor::End);
        QVERIFY(e->viewport()->rect().contains(e->cursorRect(end)));
    }
    form.close();
}

void TestViewer::readError_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("pack file deleted") << "Вариант 2 Пакет 2";
    QTest::newRow("name in no section") << "Вариант 9";
}

void TestViewer::readError()
{
    QFETCH(QString, name);
    VariantViewer form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, name);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QString("Ошибка чтения варианта"));
    QVERIFY(boxes[0].text.contains(name));
    // The window closes itself shortly after the box.
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(!form.closeTimer->isActive());
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
