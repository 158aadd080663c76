// Loading window and pack download against the real development server:
// first and second start, partial packs, the list format, offline starts,
// failures part-way, a list without its marker, a certificate that does not
// verify, and the account's own packs.

#include "LoadingWindow.h"
#include "NetClient.h"
#include "NetMessages.h"
#include "NetTestEnv.h"
#include "PackListEntries.h"
#include "PackStore.h"
#include "Param.h"
#include "UpdateCheck.h"
#include "VariantFormat.h"
#include "WindowHold.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
const QString kOpt = QStringLiteral("options");
const QString kNoMessage;

VariantContent variant(const QString &pack, int k)
{
    VariantContent c;
    const QString tag = QStringLiteral("pack %1 variant %2").arg(pack).arg(k);
    c.Task1Text = QStringLiteral("Task 1 of ") + tag;
    c.ReadingText = QStringLiteral("Reading text of ") + tag;
    c.Task2Text = QStringLiteral("Task 2 of ") + tag;
    c.Task3Text = QStringLiteral("Task 3 of ") + tag;
    c.Task4Text = QStringLiteral("Task 4 of ") + tag;
    for (int i = 0; i < 5; ++i) {
        c.Task2Questions[i] = QStringLiteral("question %1").arg(i + 1);
        c.Task3Items[i] = QStringLiteral("item %1").arg(i + 1);
        c.Task4Items[i] = QStringLiteral("point %1").arg(i + 1);
    }
    return c;
}

// A small JPEG image, different for every seed.
QByteArray jpegPicture(int seed)
{
    QImage image(64 + seed, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// A JPEG image of noise, which compresses badly: a few kilobytes.
QByteArray noisyPicture(int seed)
{
    QImage image(64, 64, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// A variant with all six pictures.
VariantContent variantWithPictures(const QString &pack, int k)
{
    VariantContent c = variant(pack, k);
    for (int p = 1; p <= kVariantPictureCount; ++p)
        c.PictureData[size_t(p - 1)] = jpegPicture(k * 10 + p);
    return c;
}

struct Message {
    NetMsgKind kind;
    QString caption, text;
};
} // namespace

class TestDownload : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_data;
    DevServer m_server;
    QList<Message> m_messages;
    int m_terminated = 0;

    // The main window's part in the loading sequence.
    std::unique_ptr<QWidget> m_main;
    QLineEdit *m_surname = nullptr;
    QComboBox *m_combo = nullptr;
    QWidget *m_viewButton = nullptr;
    QStringList m_lstPack;
    std::unique_ptr<NetClient> m_net;

    QString dataDir() const { return m_data->path() + u'/'; }
    QString settings() const { return dataDir() + QStringLiteral("setting.ini"); }
    // Files in the folder of pack other than its pack files (a part left
    // behind, a temporary file).
    QStringList filesBesidePacks(const QString &pack) const
    {
        QStringList others;
        const QStringList files = QDir(dataDir() + "Variants/EGE/Pack" + pack).entryList(QDir::Files);
        for (const QString &f : files)
            if (!f.endsWith(QStringLiteral(".vrfp")))
                others << f;
        return others;
    }
    QString packFile(const QString &pack, int k) const
    {
        return dataDir() + QStringLiteral("Variants/EGE/Pack%1/%2.vrfp").arg(pack).arg(k);
    }

    void makeMainWindow()
    {
        m_form.reset(); // a child of the old main window
        m_net.reset();
        m_main = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_main.get());
        m_surname = new QLineEdit(m_main.get());
        m_combo = new QComboBox(m_main.get());
        m_viewButton = new QWidget(m_main.get());
        layout->addWidget(m_surname);
        layout->addWidget(m_combo);
        layout->addWidget(m_viewButton);
        m_lstPack.clear();
        m_main->show();
    }

    // The loading window on the current client and main window.
    void makeLoadingWindow()
    {
        LoadingContext ctx;
        ctx.net = m_net.get();
        ctx.dataDir = dataDir();
        ctx.mainWindow = m_main.get();
        ctx.terminate = [this] { ++m_terminated; };
        m_form = std::make_unique<LoadingWindow>(ctx);
        // As the station's window takes up what the loading window reports.
        connect(m_form.get(), &LoadingWindow::variantsCleared, m_combo, &QComboBox::clear);
        connect(m_form.get(), &LoadingWindow::variantsLoaded, m_main.get(), [this] {
            SetListInComboBox(m_combo, m_viewButton, dataDir());
            SetVariantList(m_lstPack, dataDir());
        });
        connect(m_form.get(), &LoadingWindow::surnameFocusWanted, m_main.get(),
                [this] { FocusWhenEnabled(m_main.get(), m_surname); });
    }

    // One program start: a new client and loading window, run to the end.
    void startStation(const DevServer &server, bool online = true)
    {
        makeMainWindow();
        QFile::remove(settings());
        IniWriteString(settings(), kOpt, "ContentServer", server.contentUrl());
        IniWriteString(settings(), kOpt, "ProbeServer",
                       online ? server.probeUrl()
                              : QStringLiteral("http://127.0.0.1:%1").arg(FreeLoopbackPort()));
        IniWriteString(settings(), kOpt, "CaCertificates", TestCerts::get().caPem);
        if (!m_login.isEmpty())
            IniWriteString(settings(), kOpt, "Login", m_login);
        m_net = std::make_unique<NetClient>(settings());
        m_net->setProbeTimeout(3000);
        m_net->setTransferTimeout(2000);
        // The low-speed rule over a short window; the drip sends a byte every
        // 200 ms, well within the idle time-out.
        m_net->setLowSpeed(1024, 1500);
        makeLoadingWindow();
        m_main->setEnabled(false);
        m_form->show();
        QSignalSpy ended(m_form.get(), &LoadingWindow::finished);
        m_form->loadVariants();
        QVERIFY(ended.wait(120000));
    }
    std::unique_ptr<LoadingWindow> m_form;
    QString m_login;

    QStringList comboItems() const
    {
        QStringList items;
        for (int i = 0; i < m_combo->count(); ++i)
            items << m_combo->itemText(i);
        return items;
    }
    static QStringList variantsOf(const QString &pack)
    {
        QStringList v;
        for (int k = 1; k <= 5; ++k)
            v << QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack);
        return v;
    }
    QStringList leftovers() const
    {
        QStringList out;
        QDirIterator it(dataDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (!f.endsWith(".vrfp") && !f.endsWith("setting.ini") && !f.endsWith("Variants.ini"))
                out << f;
        }
        return out;
    }
    // The station after a finished sequence: no window left up.
    void expectSettled()
    {
        QVERIFY(m_form->isHidden());
        if (m_terminated == 0)
            QVERIFY(m_main->isEnabled());
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
    }

    // Starts the station again: it settles with no message and lists items.
    void expectNextStartLists(const QStringList &items)
    {
        m_messages.clear();
        startStation(m_server);
        expectSettled();
        QCOMPARE(m_messages.size(), 0);
        QCOMPARE(comboItems(), items);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestCerts::get().ok);
        auto write = [this](const QString &pack, int k) {
            const QString path = m_root.filePath(QStringLiteral("EGE/Pack%1/%2.vrf").arg(pack).arg(k));
            QDir().mkpath(QFileInfo(path).absolutePath());
            SaveVariant(variant(pack, k), path);
        };
        write("0", 0);
        {
            QFile lst(m_root.filePath(UpdateCheck::listName()));
            QVERIFY(lst.open(QIODevice::WriteOnly));
            lst.write("VemloEGE\r\n10\r\n");
        }
        for (const char *pack : {"1", "2", "7"})
            for (int k = 1; k <= 5; ++k)
                write(QString::fromLatin1(pack), k);
        QFile accounts(m_root.filePath("accounts.conf"));
        QVERIFY(accounts.open(QIODevice::WriteOnly));
        accounts.write("# test accounts\n = 1,2\nanna = 7\npics = 5\n");
        accounts.close();
        QVERIFY(m_server.start(m_root.path(), DevServer::Cert::Good,
                               {"--accounts", m_root.filePath("accounts.conf"), "--drip-ms", "200"}));
        SetNetMessageHandler([this](NetMsgKind kind, const QString &caption, const QString &text) {
            m_messages.append({kind, caption, text});
            return true;
        });
    }
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        m_messages.clear();
        m_terminated = 0;
        m_login.clear();
        m_server.setFault("none");
        m_server.clearLog();
    }
    void cleanup()
    {
        m_form.reset();
        m_net.reset();
        m_main.reset();
    }

    void parsePackList_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<QStringList>("packs");
        QTest::newRow("final comma") << "<html><list>1,2,</list></html>" << QStringList{"1", "2"};
        QTest::newRow("no final comma") << "<list>1,2</list>" << QStringList{};
        QTest::newRow("marker at the start") << "<list>3,4,</list>" << QStringList{"3", "4"};
        QTest::newRow("text before the marker") << "header text <list>3,4,</list>" << QStringList{"3", "4"};
        QTest::newRow("empty items skipped") << "<list>,5,,6,</list>" << QStringList{"5", "6"};
        QTest::newRow("empty list") << "<list>,</list>" << QStringList{};
        QTest::newRow("marker alone") << "<list></list>" << QStringList{};
        QTest::newRow("no marker") << "1,2,</list>" << QStringList{};
        QTest::newRow("first list counts") << "<list>1,</list><list>2,</list>" << QStringList{"1"};
        QTest::newRow("items that are no numbers skipped")
            << "<list>../../etc,1,/tmp/x,2 ,\\3,4,</list>" << QStringList{"1", "4"};
        QTest::newRow("absurdly long number skipped") << "<list>12345678901,8,</list>" << QStringList{"8"};
    }
    void parsePackList()
    {
        QFETCH(QString, response);
        QFETCH(QStringList, packs);
        QCOMPARE(ParsePackList(response), packs);
    }

    void firstAndSecondStartOnline()
    {
        startStation(m_server);
        expectSettled();
        QCOMPARE(m_messages.size(), 0);
        QCOMPARE(m_terminated, 0);
        QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf("1") + variantsOf("2"));
        QCOMPARE(m_lstPack, (QStringList{"VemloEGEVarPack0", "VemloEGEVarPack1", "VemloEGEVarPack2"}));
        QStringList expected{"GET /", "GET /VemloEGEOGE/EGE/Pack0/0.vrf", "POST /VemloEGEOGE/auto.php"};
        for (const char *pack : {"1", "2"})
            for (int k = 1; k <= 5; ++k)
                expected << QStringLiteral("GET /VemloEGEOGE/EGE/Pack%1/%2.vrf").arg(pack).arg(k);
        expected << "GET /";
        QCOMPARE(m_server.paths(), expected);

        // The pack list file entries, and the packs hold what the server sent.
        const QString list = PackListPath(dataDir());
        QCOMPARE(IniReadString(list, "list", "VemloEGEVarPack0", ""), QStringLiteral("Pack0"));
        QCOMPARE(IniReadString(list, "VemloEGEVarPack0", "Вариант 0", ""),
                 QStringLiteral("Variants\\EGE\\Pack0\\0.vrfp"));
        QCOMPARE(IniReadString(list, "list", "VemloEGEVarPack2", ""), QStringLiteral("Pack2"));
        QCOMPARE(IniReadString(list, "VemloEGEVarPack2", "Вариант 4 Пакет 2", ""),
                 QStringLiteral("Variants\\EGE\\Pack2\\4.vrfp"));
        QTemporaryDir scratch;
        QVERIFY(LoadVariant(packFile("2", 4), scratch.path() + "/") == variant("2", 4));
        QVERIFY(LoadVariant(packFile("0", 0), scratch.path() + "/") == variant("0", 0));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(packFile("1", 1)).constData(), &st), 0);
        QVERIFY(st.st_mode & S_IWGRP);
        QVERIFY(st.st_mode & S_IRGRP);

        // Second start, nothing new: only the probes and the list, and the
        // pack list file is not rewritten (same file, same bytes), while
        // setting.ini is read once for the whole sequence.
        const QStringList namesBefore = ReadVariantNames(dataDir());
        struct stat before{};
        QCOMPARE(::stat(QFile::encodeName(list).constData(), &before), 0);
        QFile listFile(list);
        QVERIFY(listFile.open(QIODevice::ReadOnly));
        const QByteArray bytesBefore = listFile.readAll();
        listFile.close();
        m_server.clearLog();
        startStation(m_server);
        expectSettled();
        QCOMPARE(m_messages.size(), 0);
        QCOMPARE(m_server.paths(), (QStringList{"GET /", "POST /VemloEGEOGE/auto.php", "GET /"}));
        struct stat after{};
        QCOMPARE(::stat(QFile::encodeName(list).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QVERIFY(listFile.open(QIODevice::ReadOnly));
        QCOMPARE(listFile.readAll(), bytesBefore);
        listFile.close();
        QCOMPARE(m_net->settingsReads(), 1);
        QCOMPARE(ReadVariantNames(dataDir()), namesBefore);
        QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf("1") + variantsOf("2"));
        QVERIFY(CompactPackList(dataDir()));
        QCOMPARE(ReadVariantNames(dataDir()), namesBefore);
    }

    void threeOfFivePresent()
    {
        startStation(m_server);
        QCOMPARE(m_messages.size(), 0);
        QVERIFY(QFile::remove(packFile("2", 2)));
        QVERIFY(QFile::remove(packFile("2", 5)));
        m_server.clearLog();
        startStation(m_server);
        expectSettled();
        QCOMPARE(m_messages.size(), 0);
        QCOMPARE(m_server.paths(),
                 (QStringList{"GET /", "POST /VemloEGEOGE/auto.php", "GET /VemloEGEOGE/EGE/Pack2/2.vrf",
                              "GET /VemloEGEOGE/EGE/Pack2/5.vrf", "GET /"}));
        QVERIFY(QFile::exists(packFile("2", 2)) && QFile::exists(packFile("2", 5)));
    }

    void accountPacks()
    {
        m_login = QStringLiteral("anna");
        startStation(m_server);
        expectSettled();
        QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf("7"));
        bool sent = false;
        for (const QString &line : m_server.log())
            if (line.startsWith("POST /VemloEGEOGE/auto.php"))
                sent = line.section('\t', 3, 3) == QLatin1String("anna");
        QVERIFY(sent);
    }

    void offlineFirstStart()
    {
        startStation(m_server, false);
        QCOMPARE(m_terminated, 1);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, QStringLiteral("Отсутсвует соединение с сервером"));
        QCOMPARE(m_messages[0].text,
                 QStringLiteral("Отсутсвует соединение с сетью интернет. Файл вариантов заданий не "
                                "был загружен ранее, программа будет закрыта"));
        QVERIFY(m_form->isHidden());
        QVERIFY(m_server.paths().isEmpty());
    }

    void offlineWithBuiltInPack()
    {
        startStation(m_server);
        QCOMPARE(m_messages.size(), 0);
        m_server.clearLog();
        startStation(m_server, false);
        expectSettled();
        QCOMPARE(m_messages.size(), 0);
        QCOMPARE(m_terminated, 0);
        QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf("1") + variantsOf("2"));
        QVERIFY(m_server.paths().isEmpty());
    }

    void failurePartWay_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("listed");     // variant list afterwards
        QTest::addColumn<QStringList>("present");    // pack files of pack 2 on disk
        QTest::addColumn<QString>("text");           // the message
        const QString v23 = QStringLiteral("/VemloEGEOGE/EGE/Pack2/3.vrf");
        const QString listPath = QStringLiteral("/VemloEGEOGE/auto.php");
        const QStringList onePack = QStringList{"Вариант 0"} + variantsOf("1");
        const QString failed = LoadingWindow::failureText();
        const QString cut = LoadingWindow::cutText();
        QTest::newRow("status 500") << "500" << v23 << onePack << QStringList{"1", "2"} << failed;
        QTest::newRow("not found") << "404" << v23 << onePack << QStringList{"1", "2"} << failed;
        QTest::newRow("connection cut") << "cut" << v23 << onePack << QStringList{"1", "2"} << cut;
        QTest::newRow("stall") << "stall" << v23 << onePack << QStringList{"1", "2"} << failed;
        QTest::newRow("no answer") << "hang" << v23 << onePack << QStringList{"1", "2"} << failed;
        QTest::newRow("slow drip") << "drip" << v23 << onePack << QStringList{"1", "2"} << failed;
        // The last transfer fails while the new list is already being
        // written: that draft is dropped, what is on disk is listed.
        const QString v25 = QStringLiteral("/VemloEGEOGE/EGE/Pack2/5.vrf");
        QTest::newRow("last transfer status 500")
            << "500" << v25 << onePack << QStringList{"1", "2", "3", "4"} << failed;
        QTest::newRow("last transfer cut")
            << "cut" << v25 << onePack << QStringList{"1", "2", "3", "4"} << cut;
        QTest::newRow("list request fails") << "500" << listPath << QStringList{"Вариант 0"}
                                            << QStringList{} << failed;
        QTest::newRow("list drips") << "drip" << listPath << QStringList{"Вариант 0"} << QStringList{}
                                    << failed;
        QTest::newRow("list cut") << "cut" << listPath << QStringList{"Вариант 0"} << QStringList{}
                                  << cut;
    }
    void failurePartWay()
    {
        QFETCH(QString, fault);
        QFETCH(QString, path);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, present);
        QFETCH(QString, text);
        QVERIFY(m_server.setFault(fault, path));
        QElapsedTimer clock;
        clock.start();
        startStation(m_server);
        // Every wait has an end: the drip is given up by the low-speed rule
        // (1.5 s here), long before the file could arrive.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        m_server.setFault("none");
        expectSettled();
        QCOMPARE(m_terminated, 0);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].kind, NetMsgKind::Error);
        QCOMPARE(m_messages[0].caption, LoadingWindow::failureCaption());
        QCOMPARE(m_messages[0].text, text);
        QCOMPARE(comboItems(), listed);
        QStringList onDisk;
        for (int k = 1; k <= 5; ++k)
            if (QFile::exists(packFile("2", k)))
                onDisk << QString::number(k);
        QCOMPARE(onDisk, present);
        QCOMPARE(IniReadString(PackListPath(dataDir()), "list", "VemloEGEVarPack2", "<none>"),
                 QStringLiteral("<none>"));

        // The next start completes the pack.
        expectNextStartLists(QStringList{"Вариант 0"} + variantsOf("1") + variantsOf("2"));
    }

    // A body that arrives "complete" but is not the variant (cut on a
    // response without length, a Content-Length smaller than the file, an
    // error page with status 200) is never stored: the variant is named to
    // the student, the other packs are kept, and the next start fetches it.
    // The same holds for a body packed as it arrived (the last of the
    // download): nothing of it is left in the pack folder.
    void brokenBodyNotStored_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("pack");
        QTest::addColumn<int>("k");
        QTest::newRow("cut without Content-Length") << "nolength" << "1" << 3;
        QTest::newRow("Content-Length too small") << "shortlength" << "1" << 3;
        QTest::newRow("HTML page with status 200") << "html" << "1" << 3;
        QTest::newRow("last body cut without Content-Length") << "nolength" << "2" << 5;
        QTest::newRow("last body an HTML page") << "html" << "2" << 5;
    }
    void brokenBodyNotStored()
    {
        QFETCH(QString, fault);
        QFETCH(QString, pack);
        QFETCH(int, k);
        const QString other = pack == "1" ? QStringLiteral("2") : QStringLiteral("1");
        const QString path = QStringLiteral("/VemloEGEOGE/EGE/Pack%1/%2.vrf").arg(pack).arg(k);
        const QString name = QStringLiteral("Вариант %1 Пакет %2").arg(k).arg(pack);
        QVERIFY(m_server.setFault(fault, path));
        startStation(m_server);
        m_server.setFault("none");
        expectSettled();
        QCOMPARE(m_terminated, 0);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, LoadingWindow::failureCaption());
        QCOMPARE(m_messages[0].text, LoadingWindow::badVariantText({name}));
        QVERIFY(m_messages[0].text.contains(name));
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(QFile::exists(packFile(pack, i)), i != k);
        QCOMPARE(filesBesidePacks(pack), QStringList());
        // The pack is not listed, the other one is.
        QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf(other));

        m_messages.clear();
        m_server.clearLog();
        startStation(m_server);
        expectSettled();
        QCOMPARE(m_messages.size(), 0);
        QCOMPARE(m_server.paths(), (QStringList{"GET /", "POST /VemloEGEOGE/auto.php", "GET " + path, "GET /"}));
        QTemporaryDir scratch;
        QVERIFY(LoadVariant(packFile(pack, k), scratch.path() + "/") == variant(pack, k));
        QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf(other) + variantsOf(pack));
    }

    // Every picture of a downloaded variant is decoded before the variant is
    // stored (each picture of a variant as a task of its own): one that is
    // not a JPEG image drops that variant, whichever picture it is, and only
    // that variant; a pack whose pictures all load is stored and listed.
    void picturesChecked_data()
    {
        QTest::addColumn<QList<int>>("badVariants");
        QTest::addColumn<int>("badPicture");
        QTest::newRow("every picture loads") << QList<int>{} << 0;
        QTest::newRow("first picture of variant 2 is not a JPEG") << QList<int>{2} << 1;
        QTest::newRow("last picture of variant 4 is not a JPEG") << QList<int>{4} << 6;
        QTest::newRow("fourth picture of variants 1 and 5 is not a JPEG") << QList<int>{1, 5} << 4;
    }
    void picturesChecked()
    {
        QFETCH(QList<int>, badVariants);
        QFETCH(int, badPicture);
        for (int k = 1; k <= 5; ++k) {
            VariantContent c = variantWithPictures("5", k);
            if (badVariants.contains(k))
                c.PictureData[size_t(badPicture - 1)] = QByteArray("GIF89a not a JPEG image at all");
            const QString path = m_root.filePath(QStringLiteral("EGE/Pack5/%1.vrf").arg(k));
            QDir().mkpath(QFileInfo(path).absolutePath());
            SaveVariant(c, path);
        }
        m_login = QStringLiteral("pics");
        startStation(m_server);
        expectSettled();
        QCOMPARE(m_terminated, 0);
        QStringList named;
        for (int k : badVariants)
            named << QStringLiteral("Вариант %1 Пакет 5").arg(k);
        if (badVariants.isEmpty()) {
            QCOMPARE(m_messages.size(), 0);
            QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf("5"));
        } else {
            QCOMPARE(m_messages.size(), 1);
            QCOMPARE(m_messages[0].text, LoadingWindow::badVariantText(named));
            QCOMPARE(comboItems(), QStringList{"Вариант 0"});
        }
        QCOMPARE(filesBesidePacks("5"), QStringList());
        QTemporaryDir scratch;
        for (int k = 1; k <= 5; ++k) {
            QCOMPARE(QFile::exists(packFile("5", k)), !badVariants.contains(k));
            if (!badVariants.contains(k))
                QVERIFY(LoadVariant(packFile("5", k), scratch.path() + "/") == variantWithPictures("5", k));
        }
    }

    // A pack file that cannot be written after its body passed the checks
    // (here: larger than the process may write, RLIMIT_FSIZE) keeps its pack out of
    // Variants.ini, although the new list was drafted while the pack files
    // were being written; the packs and the built-in variant that were
    // stored are listed, and the student is told.
    void packThatCannotBeWrittenNotListed()
    {
        constexpr rlim_t limit = 2048;
        VariantContent bigVariant = variant("5", 3);
        bigVariant.PictureData[0] = noisyPicture(3);
        for (int k = 1; k <= 5; ++k) {
            // Variant 3 carries a picture of noise and makes a pack file
            // above the limit; the others stay far below it, and so does
            // the list.
            const VariantContent c = k == 3 ? bigVariant : variant("5", k);
            const QString path = m_root.filePath(QStringLiteral("EGE/Pack5/%1.vrf").arg(k));
            QDir().mkpath(QFileInfo(path).absolutePath());
            SaveVariant(c, path);
        }
        {
            QTemporaryDir scratch;
            SaveVariant(bigVariant, scratch.filePath("3.vrf"));
            SaveVariant(variant("5", 1), scratch.filePath("1.vrf"));
            PackVariantFile(scratch.filePath("3.vrf"), scratch.filePath("3.vrfp"));
            PackVariantFile(scratch.filePath("1.vrf"), scratch.filePath("1.vrfp"));
            QVERIFY(QFileInfo(scratch.filePath("3.vrfp")).size() > qint64(limit));
            QVERIFY(QFileInfo(scratch.filePath("1.vrfp")).size() < qint64(limit) / 2);
        }
        m_login = QStringLiteral("pics");
        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = limit;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        startStation(m_server);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        expectSettled();
        QCOMPARE(m_terminated, 0);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, LoadingWindow::failureText());
        QVERIFY(!QFile::exists(packFile("5", 3)));
        QVERIFY(QFile::exists(packFile("5", 1)));
        QCOMPARE(filesBesidePacks("5"), QStringList());
        QCOMPARE(comboItems(), QStringList{"Вариант 0"});
        QCOMPARE(IniReadString(PackListPath(dataDir()), "list", "VemloEGEVarPack5", "<none>"),
                 QStringLiteral("<none>"));

        // The next start fetches the missing variant and lists the pack.
        expectNextStartLists(QStringList{"Вариант 0"} + variantsOf("5"));
    }

    void builtInPackFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("connection cut")
            << "cut" << LoadingWindow::failureCaption() << LoadingWindow::builtInCutText();
        QTest::newRow("cut without Content-Length")
            << "nolength" << LoadingWindow::failureCaption() << LoadingWindow::builtInBadText();
        QTest::newRow("Content-Length too small")
            << "shortlength" << LoadingWindow::failureCaption() << LoadingWindow::builtInBadText();
        QTest::newRow("HTML page") << "html" << LoadingWindow::failureCaption()
                                   << LoadingWindow::builtInBadText();
        QTest::newRow("status 500") << "500" << "Отсутсвует соединение с сервером"
                                    << "Отсутсвует соединение с сетью интернет. Файл вариантов "
                                       "заданий не был загружен ранее, программа будет закрыта";
    }
    void builtInPackFails()
    {
        QFETCH(QString, fault);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QVERIFY(m_server.setFault(fault, "/VemloEGEOGE/EGE/Pack0/"));
        startStation(m_server);
        m_server.setFault("none");
        QVERIFY(m_form->isHidden());
        QCOMPARE(m_terminated, 1);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, caption);
        QCOMPARE(m_messages[0].text, text);
        QVERIFY(!QFile::exists(packFile("0", 0)));
        QVERIFY(IniReadString(PackListPath(dataDir()), "list", "VemloEGEVarPack0", "<none>") == "<none>");
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
    }

    void listWithoutMarker()
    {
        QVERIFY(m_server.setFault("nomarker", "/VemloEGEOGE/auto.php"));
        startStation(m_server);
        m_server.setFault("none");
        QVERIFY(m_form->isHidden());
        QCOMPARE(m_terminated, 1);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, QStringLiteral("Ошибка загрузки пакетов"));
        QCOMPARE(m_messages[0].text, QStringLiteral("Во время загрузки пакетов вариантов произошла ошибка."));
        // The built-in pack was installed before the list was asked for.
        QVERIFY(QFile::exists(packFile("0", 0)));
    }

    void certificateDoesNotVerify()
    {
        DevServer rogue;
        QVERIFY(rogue.start(m_root.path(), DevServer::Cert::Rogue));
        // First start: not even the built-in pack, so the station ends.
        startStation(rogue);
        QCOMPARE(m_terminated, 1);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, QStringLiteral("Отсутсвует соединение с сервером"));
        QVERIFY(!QFile::exists(packFile("0", 0)));
        // With packs installed it goes on with them.
        startStation(m_server);
        m_messages.clear();
        m_terminated = 0;
        startStation(rogue);
        expectSettled();
        QCOMPARE(m_terminated, 0);
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].text, LoadingWindow::failureText());
        QCOMPARE(comboItems(), QStringList{"Вариант 0"} + variantsOf("1") + variantsOf("2"));
    }

    // Start-up with the automatic update check on a slow update list: the
    // loading window may finish while the check still waits, but the main
    // window is never enabled before both are done; then it takes input,
    // with the focus in the surname field.
    void neverDeafAtStartUp()
    {
        makeMainWindow();
        IniWriteString(settings(), kOpt, "ContentServer", m_server.contentUrl());
        IniWriteString(settings(), kOpt, "ProbeServer", m_server.probeUrl());
        IniWriteString(settings(), kOpt, "CaCertificates", TestCerts::get().caPem);
        m_net = std::make_unique<NetClient>(settings());
        m_net->setTransferTimeout(5000);
        m_net->setLowSpeed(1024, 6000);
        makeLoadingWindow();
        QVERIFY(m_server.setFault("drip", "/VemloEGEOGE/Manager_updateVemloEGEPersonal.lst"));

        bool autoFlag = true;
        UpdateContext uc;
        uc.net = m_net.get();
        uc.settingsFile = settings();
        uc.tmpDir = m_data->path() + "/";
        uc.AutoVerUpdate = &autoFlag;
        uc.mainWindow = m_main.get();
        uc.publisherKeyHex = QString(64, u'a');
        UpdateCheck check(uc);

        bool checking = false;
        bool deaf = false;          // enabled while the check still waits
        bool loadedDuringCheck = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (checking && m_main->isEnabled())
                deaf = true;
            if (checking && m_form->isHidden())
                loadedDuringCheck = true;
        });
        watch.start(20);
        // The main window's start-up: the loading window, then the check.
        m_main->setEnabled(false);
        m_form->StartLoading();
        checking = true;
        connect(&check, &UpdateCheck::finished, this, [&] { checking = false; });
        check.checkForUpdates();
        QTRY_VERIFY_WITH_TIMEOUT(!checking, 30000);
        m_server.setFault("none");
        QVERIFY(!deaf);
        QVERIFY(loadedDuringCheck); // the list drips for 6 s, the packs take far less
        QTRY_VERIFY_WITH_TIMEOUT(m_form->isHidden(), 30000);
        QVERIFY(m_main->isEnabled());
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(m_combo->count(), 11);
        QCOMPARE(m_main->focusWidget(), static_cast<QWidget *>(m_surname));
        QTest::keyClicks(m_surname, "Ivanov");
        QCOMPARE(m_surname->text(), QStringLiteral("Ivanov"));
    }

    void timerDrivesTheSequence()
    {
        makeMainWindow();
        IniWriteString(settings(), kOpt, "ContentServer", m_server.contentUrl());
        IniWriteString(settings(), kOpt, "ProbeServer", m_server.probeUrl());
        IniWriteString(settings(), kOpt, "CaCertificates", TestCerts::get().caPem);
        m_net = std::make_unique<NetClient>(settings());
        makeLoadingWindow();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Загрузка..."));
        QCOMPARE(m_form->statusLabel->text(), QStringLiteral("Загрузка вариантов заданий ЕГЭ..."));
        QVERIFY(!(m_form->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!m_form->loadTimer->isActive());
        QCOMPARE(m_form->loadTimer->interval(), 500);
        QCOMPARE(m_form->objectName(), QStringLiteral("Form5"));
        QCOMPARE(m_form->statusLabel->objectName(), QStringLiteral("Label1"));
        QCOMPARE(m_form->loadTimer->objectName(), QStringLiteral("Timer1"));
        m_form->StartLoading();
        QVERIFY(!m_main->isEnabled());
        QVERIFY(m_form->isVisible() && m_form->isEnabled());
        // Neither Escape nor a close request takes the window down early.
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
        m_form->close();
        QVERIFY(m_form->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_form->isHidden(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.paths().size() == 14, 30000);
        QVERIFY(m_main->isEnabled());
        QCOMPARE(m_form->statusLabel->text(), QStringLiteral("Загрузка пакета ЕГЭ: 2"));
        QCOMPARE(m_combo->count(), 11);
    }

    // The loading begins as soon as the window has been painted, without
    // waiting for Timer1.
    void paintStartsTheSequence()
    {
        makeMainWindow();
        IniWriteString(settings(), kOpt, "ContentServer", m_server.contentUrl());
        IniWriteString(settings(), kOpt, "ProbeServer", m_server.probeUrl());
        IniWriteString(settings(), kOpt, "CaCertificates", TestCerts::get().caPem);
        m_net = std::make_unique<NetClient>(settings());
        makeLoadingWindow();
        m_form->loadTimer->setInterval(24 * 3600 * 1000);
        QSignalSpy ended(m_form.get(), &LoadingWindow::finished);
        m_form->StartLoading();
        QVERIFY(ended.wait(60000));
        QVERIFY(m_form->isHidden());
        QVERIFY(m_main->isEnabled());
        QCOMPARE(m_combo->count(), 11);
    }
};

QTEST_MAIN(TestDownload)
#include "tst_net_download.moc"
