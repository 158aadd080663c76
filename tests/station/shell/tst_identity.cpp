// The identity fields of the start page: what they take, when "Далее >>"
// may be pressed and what it says when not, what the records folder will
// leave out, the fields and the variant list driven through the
// accessibility interface, and "Start Test" when the folder cannot be made.
#include "FakeStation.h"
#include "FolderTree.h"
#include "IdentityFields.h"
#include "FileReasons.h"
#include "Records.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cerrno>

namespace {

// The accessible child of parent with that role and name (depth first).
QAccessibleInterface *findAccessible(QAccessibleInterface *parent, QAccessible::Role role,
                                     const QString &name)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *c = parent->child(i);
        if (!c)
            continue;
        if (c->role() == role && (name.isNull() || c->text(QAccessible::Name) == name))
            return c;
        if (QAccessibleInterface *d = findAccessible(c, role, name))
            return d;
    }
    return nullptr;
}

} // namespace

class TestIdentity : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeStation> st;
    MainWindow *f = nullptr;

    QLineEdit *field(int n) const { return n == 1 ? f->surnameEdit() : n == 2 ? f->firstNameEdit() : f->classEdit(); }
    QLabel *noteOf(int n) const
    {
        return f->findChild<QLabel *>(field(n)->objectName() + QStringLiteral("Note"));
    }
    void make()
    {
        st = std::make_unique<FakeStation>();
        f = &st->make();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
    }
    void fillValid()
    {
        f->surnameEdit()->setText(QStringLiteral("Иванов"));
        f->firstNameEdit()->setText(QStringLiteral("Иван"));
        f->classEdit()->setText(QStringLiteral("11А"));
    }

private slots:
    void cleanup()
    {
        if (st)
            st->form.reset();
        st.reset();
        f = nullptr;
    }

    // One field set by the program (the other two filled, one variant): the
    // length it keeps, whether "Далее >>" comes on, what the note beside it
    // says and what the button says while it is off.
    void fieldRows_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");                   // characters the field keeps
        QTest::addColumn<bool>("enabled");               // "Далее >>"
        QTest::addColumn<QString>("note");               // the line beside the field, empty: hidden
        QTest::addColumn<QString>("hint");               // what the disabled button says
        const QString lng = QString(259, QChar(0x0416)); // "Ж" x 259
        const QString none;
        QTest::newRow("long first name") << 2 << lng << kFirstNameMaxLength << true << none << none;
        QTest::newRow("long surname") << 1 << lng << kSurnameMaxLength << true << none << none;
        QTest::newRow("long class") << 3 << lng << kClassMaxLength << true << none << none;
        QTest::newRow("class of three spaces")
            << 3 << QString(3, ' ') << 3 << false << none << QString("укажите класс");
        QTest::newRow("surname of blanks")
            << 1 << QString(" \t") + QChar(0x00a0) << 3 << false << none << QString("укажите фамилию");
        QTest::newRow("empty first name") << 2 << none << 0 << false << none << QString("укажите имя");
        QTest::newRow("slash in first name")
            << 2 << QString("Petr/Ivan") << 9 << true << QString("Не войдёт в имя папки: «/»") << none;
        QTest::newRow("slash in class")
            << 3 << QString("11/А") << 4 << true << QString("Не войдёт в имя папки: «/»") << none;
        QTest::newRow("two characters dropped")
            << 1 << QString("Ким:Ли*") << 7 << true << QString("Не войдут в имя папки: «:», «*»") << none;
        QTest::newRow("the same character twice")
            << 1 << QString("a|b|c") << 5 << true << QString("Не войдёт в имя папки: «|»") << none;
        QTest::newRow("dot at the end") << 3 << QString("11.") << 3 << true
                                        << QString("Не войдут в имя папки: точки в начале и в конце") << none;
        QTest::newRow("control character") << 2 << QString("Ив") + QChar(0x7) + "ан" << 5 << true
                                           << QString("Не войдут в имя папки: управляющие символы") << none;
        QTest::newRow("nothing left for the folder")
            << 1 << QString("///") << 3 << false
            << QString("Из этого текста не получится имя папки: поле считается пустым")
            << QString("укажите фамилию");
        QTest::newRow("inner spaces are kept") << 2 << QString("Анна Мария") << 10 << true << none << none;
    }
    void fieldRows()
    {
        QFETCH(int, which);
        QFETCH(QString, text);
        QFETCH(int, kept);
        QFETCH(bool, enabled);
        QFETCH(QString, note);
        QFETCH(QString, hint);
        make();
        f->variantList()->addItem(QStringLiteral("Вариант 1"));
        fillValid();
        field(which)->setText(text);
        QCOMPARE(field(which)->text().size(), kept);
        QCOMPARE(f->nextButton()->isEnabled(), enabled);
        QLabel *line = noteOf(which);
        QVERIFY(line);
        QCOMPARE(line->isVisible(), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(line->text(), note);
        if (enabled) {
            QVERIFY(f->nextButton()->toolTip().isEmpty());
        } else {
            QVERIFY2(f->nextButton()->toolTip().contains(hint), qPrintable(f->nextButton()->toolTip()));
            QCOMPARE(f->nextButton()->accessibleDescription(), f->nextButton()->toolTip());
        }
        // the note goes when the text is put right
        field(which)->setText(QStringLiteral("Кузнецова"));
        QVERIFY(line->isHidden());
        QVERIFY(f->nextButton()->isEnabled());
    }

    // The longest texts the fields take, of the widest characters, always
    // make a records folder, a repeated attempt's "(2)" included.
    void longestTextsMakeAFolder_data()
    {
        QTest::addColumn<QChar>("widest");
        QTest::newRow("3-byte characters") << QChar(0x4e00);
        QTest::newRow("2-byte characters") << QChar(0x0416);
    }
    void longestTextsMakeAFolder()
    {
        QFETCH(QChar, widest);
        make();
        for (int n = 1; n <= 3; ++n)
            field(n)->setText(QString(300, widest));
        // a pair of surrogates (4 bytes) counts two characters
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QVERIFY(f->firstNameEdit()->maxLength() % 2 == 0);
        const QDate day(2024, 3, 5);
        RecDirFailure why;
        const QString first =
            MakeRecDir(st->prData(), day, f->classEdit()->text(), f->surnameEdit()->text(), f->firstNameEdit()->text(), &why);
        QVERIFY2(!first.isEmpty(), qPrintable(why.path + ": " + why.reason));
        QFile answer(first + QStringLiteral("Answer1.wav"));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        answer.close();
        const QString second =
            MakeRecDir(st->prData(), day, f->classEdit()->text(), f->surnameEdit()->text(), f->firstNameEdit()->text(), &why);
        QVERIFY2(second.endsWith(QStringLiteral(" (2)/")), qPrintable(why.path + ": " + why.reason));
        f->firstNameEdit()->setText(emoji.repeated(100));
        QCOMPARE(f->firstNameEdit()->text(), emoji.repeated(kFirstNameMaxLength / 2));
        QVERIFY(
            !MakeRecDir(st->prData(), day, f->classEdit()->text(), f->surnameEdit()->text(), f->firstNameEdit()->text()).isEmpty());
    }

    // Text put into the fields through the accessibility interface, as a
    // screen reader or a test robot does (no key at all), enables
    // "Далее >>", and taking it out disables it again.
    void accessibleTextEnablesNext()
    {
        make();
        f->variantList()->addItem(QStringLiteral("Вариант 1"));
        const QStringList texts = {QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("11А")};
        for (int n = 1; n <= 3; ++n) {
            QVERIFY(!f->nextButton()->isEnabled());
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field(n));
            QVERIFY(iface && iface->editableTextInterface() && iface->textInterface());
            if (n == 2) {
                iface->editableTextInterface()->insertText(0, texts[n - 1]);
            } else {
                const int count = iface->textInterface()->characterCount();
                iface->editableTextInterface()->replaceText(0, count, texts[n - 1]);
            }
            QCOMPARE(field(n)->text(), texts[n - 1]);
        }
        QVERIFY(f->nextButton()->isEnabled());
        QVERIFY(f->nextButton()->toolTip().isEmpty());
        QAccessibleInterface *cls = QAccessible::queryAccessibleInterface(f->classEdit());
        cls->editableTextInterface()->deleteText(0, cls->textInterface()->characterCount());
        QVERIFY(!f->nextButton()->isEnabled());
        QVERIFY(f->nextButton()->toolTip().contains(QStringLiteral("укажите класс")));
        // a note beside the field comes through the same way
        cls->editableTextInterface()->insertText(0, QStringLiteral("11/Б"));
        QVERIFY(noteOf(3)->isVisible());
    }

    // A variant chosen through the accessibility interface: the item's own
    // action, or the list's row selection, makes it the current one; the
    // chosen item reads as selected; acting on the current item again
    // leaves it chosen.
    void variantChosenThroughAccessibility_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("item action") << "action";
        QTest::newRow("row selection") << "row";
    }
    void variantChosenThroughAccessibility()
    {
        QFETCH(QString, how);
        make();
        f->variantList()->addItems(
            {QStringLiteral("Вариант 1"), QStringLiteral("Вариант 2"), QStringLiteral("Вариант 3")});
        QCOMPARE(f->variantList()->currentIndex(), 0);
        QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(f->variantList());
        QVERIFY(combo && combo->role() == QAccessible::ComboBox);
        QAccessibleInterface *list = findAccessible(combo, QAccessible::List, QString());
        QVERIFY(list);
        auto item = [&](const QString &name) { return findAccessible(list, QAccessible::ListItem, name); };
        QVERIFY(item(QStringLiteral("Вариант 1")) && item(QStringLiteral("Вариант 1"))->state().selected);
        QVERIFY(!item(QStringLiteral("Вариант 3"))->state().selected);

        auto choose = [&](int row) {
            QAccessibleInterface *it = item(QStringLiteral("Вариант %1").arg(row + 1));
            QVERIFY(it);
            if (how == QLatin1String("action")) {
                QAccessibleActionInterface *act = it->actionInterface();
                QVERIFY(act && !act->actionNames().isEmpty());
                act->doAction(act->actionNames().first());
            } else {
                QVERIFY(list->tableInterface());
                list->tableInterface()->selectRow(row);
            }
        };
        choose(2);
        QCOMPARE(f->variantList()->currentIndex(), 2);
        QCOMPARE(f->variantList()->currentText(), QStringLiteral("Вариант 3"));
        QVERIFY(item(QStringLiteral("Вариант 3"))->state().selected);
        QVERIFY(!item(QStringLiteral("Вариант 1"))->state().selected);
        choose(2);
        QCOMPARE(f->variantList()->currentIndex(), 2);
        choose(1);
        QCOMPARE(f->variantList()->currentIndex(), 1);
        // a choice made by the program shows in the list the same way
        f->variantList()->setCurrentIndex(0);
        QVERIFY(item(QStringLiteral("Вариант 1"))->state().selected);
        QVERIFY(!item(QStringLiteral("Вариант 2"))->state().selected);
    }

    // While the list is open it belongs to the mouse and keys: what is
    // pointed at there is not yet the choice.
    void openListDoesNotChoose()
    {
        make();
        f->variantList()->addItems({QStringLiteral("Вариант 1"), QStringLiteral("Вариант 2")});
        f->variantList()->showPopup();
        QTRY_VERIFY(f->variantList()->view()->isVisible());
        f->variantList()->view()->setCurrentIndex(f->variantList()->model()->index(1, 0));
        QCOMPARE(f->variantList()->currentIndex(), 0);
        QTest::keyClick(f->variantList()->view(), Qt::Key_Return);
        QTRY_VERIFY(!f->variantList()->view()->isVisible());
        QCOMPARE(f->variantList()->currentIndex(), 1);
    }

    // "Start Test" with a records folder that cannot be made: the box names
    // the folder and the system's reason, the exam does not begin and
    // nothing is left in the records.
    void startTestWithoutRecordsFolder()
    {
        make();
        const QString records = RecordsRoot(st->prData());
        QFile blocker(records);
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        const QStringList before = FolderTree(st->prData());
        f->variantList()->addItem(QStringLiteral("Вариант 1"));
        fillValid();
        f->pageStack()->setCurrentIndex(PagePreStart);
        f->startExam();
        QCOMPARE(st->errors.size(), 1);
        const QString box = st->errors.first();
        QVERIFY2(box.startsWith(QStringLiteral(
                     "Ошибка запуска тестирования|Не удалось создать папку для записи ответов")),
                 qPrintable(box));
        QVERIFY2(box.contains(QDir::toNativeSeparators(records + QLatin1Char('/')
                                                       + RecordsDateName(QDate::currentDate()))),
                 qPrintable(box));
        QVERIFY2(box.contains(SystemReasonRu(ENOTDIR)), qPrintable(box));
        QVERIFY(box.endsWith(QStringLiteral("Тестирование не может быть начато.")));
        QVERIFY(!f->exam()->isRunning());
        QCOMPARE(FolderTree(st->prData()), before);
    }
};

QTEST_MAIN(TestIdentity)
#include "tst_identity.moc"
