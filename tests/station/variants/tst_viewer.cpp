#include "Param.h"
#include "VariantFormat.h"
#include "VariantTestData.h"
#include "ViewerForm.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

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
    const QString list = dataDir + "Variants.ini";
    IniWriteString(list, "list", "VemloEGEVarPack0", "Pack0");
    IniWriteString(list, "list", "VemloEGEVarPack2", "Pack2");
    IniWriteString(list, "VemloEGEVarPack0", "Вариант 0", "Variants\\EGE\\Pack0\\0.vrfp");
    IniWriteString(list, "VemloEGEVarPack2", "Вариант 1 Пакет 2", "Variants\\EGE\\Pack2\\1.vrfp");
    IniWriteString(list, "VemloEGEVarPack2", "Вариант 2 Пакет 2", "Variants\\EGE\\Pack2\\2.vrfp");
    IniWriteString(list, "list", "VemloEGEVarPack3", "Pack3");
    IniWriteString(list, "VemloEGEVarPack3", "Вариант 1 Пакет 3", "Variants\\EGE\\Pack3\\1.vrfp");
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
    void readError_data();
    void readError();

private:
    void open(TForm8 &form, const QString &name)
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
    TForm8 form(m_data, m_scratchRoot);
    QCOMPARE(form.objectName(), QString("TForm8"));
    QCOMPARE(form.windowTitle(), QString("Просмотр варианта VemloEGE"));
    QCOMPARE(form.size(), QSize(886, 576));
    QVERIFY(!form.isModal());
    QCOMPARE(form.PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(form.PageControl1->tabText(i), QStringLiteral("Задание %1").arg(i + 1));
    QCOMPARE(form.Timer1->interval(), 100);
    QVERIFY(!form.Timer1->isActive());
    for (int i = 1; i <= 5; ++i) {
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("Memo%1").arg(i));
        QVERIFY(memo && memo->isReadOnly());
        QCOMPARE(memo->font().pixelSize(), 21);
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    for (int i = 1; i <= 15; ++i) {
        auto *edit = form.findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(i));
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
    TForm8 form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, "Вариант 0");
    QVERIFY(boxes.isEmpty());
    const VariantContent v = testdata::variant();
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QCOMPARE(form.Memo1->toPlainText(), v.Task1Text);
    QCOMPARE(form.Memo2->toPlainText(), v.ReadingText);
    QCOMPARE(form.Memo5->toPlainText(), v.Task4Text);
    QCOMPARE(form.Task2Edits[3]->text(), v.Task2Questions[3]);
    QCOMPARE(form.Task3Edits[4]->text(), v.Task3Items[4]);
    QCOMPARE(form.Task4Edits[0]->text(), v.Task4Items[0]);
    // The scratch folder is gone after the load.
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // Every picture shows, scaled down proportionally where it is too big.
    form.PageControl1->setCurrentIndex(3);
    QTRY_VERIFY(form.Images[4]->isVisible());
    for (QLabel *image : form.Images)
        QVERIFY(!image->pixmap().isNull());
    QLabel *big = form.Images[4];
    const QPixmap shown = big->pixmap();
    QVERIFY(shown.width() <= big->contentsRect().width());
    QVERIFY(shown.height() <= big->contentsRect().height());
    QVERIFY(shown.width() < 2000);
    QVERIFY(qAbs(shown.width() - 2 * shown.height()) <= 2);
    form.close();
    // a closed viewer holds no pictures
    for (QLabel *image : form.Images)
        QVERIFY(image->pixmap().isNull());
}

void TestViewer::reopenLoadsAfresh()
{
    TForm8 form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, "Вариант 0");
    form.PageControl1->setCurrentIndex(2);
    form.close();
    open(form, "Вариант 1 Пакет 2");
    QVERIFY(boxes.isEmpty());
    QCOMPARE(form.PageControl1->currentIndex(), 0);
    QCOMPARE(form.Memo1->toPlainText(), QString("Pack 2 wording"));
    QCOMPARE(form.Task3Edits[4]->text(), QString("pack 2 item"));
    QVERIFY(!form.Images[0]->pixmap().isNull());
    // Photos this variant lacks are cleared, not left from the last one.
    for (size_t i = 1; i < form.Images.size(); ++i)
        QVERIFY(form.Images[i]->pixmap().isNull());
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    form.close();
}

// Task 3 of a 2022 variant is the interview: its fields show the questions.
void TestViewer::shows2022Variant()
{
    TForm8 form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, "Вариант 1 Пакет 3");
    QVERIFY(boxes.isEmpty());
    const VariantContent v = testdata::variant2022();
    QCOMPARE(form.Memo4->toPlainText(), v.Task3Text);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(form.Task3Edits[size_t(i)]->text(), v.InterviewQuestions[size_t(i)]);
    QCOMPARE(form.Task2Edits[3]->text(), v.Task2Questions[3]);
    QCOMPARE(form.Task4Edits[4]->text(), QString());
    QVERIFY(!form.Images[0]->pixmap().isNull());
    for (size_t i : {1, 2, 3})
        QVERIFY(form.Images[i]->pixmap().isNull());
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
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
    TForm8 form(m_data, m_scratchRoot);
    QList<Box> boxes;
    form.setErrorBox([&](QWidget *, const QString &c, const QString &t) { boxes.append({c, t}); });
    open(form, name);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].caption, QString("Ошибка чтения варианта"));
    QVERIFY(boxes[0].text.contains(name));
    // The window closes itself shortly after the box.
    QTRY_VERIFY(!form.isVisible());
    QVERIFY(!form.Timer1->isActive());
    QCOMPARE(QDir(m_scratchRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
