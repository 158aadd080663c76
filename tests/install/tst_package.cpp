// The desktop entry and AppStream metainfo validate; the Debian package
// builds and lintian finds no errors in it. Checks whose tool is missing
// are skipped.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
struct Result {
    int code = -1;
    QString output;
};
Result run(const QString &program, const QStringList &args, int timeoutMs = 600000,
           const QString &workDir = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.output = "timed out";
        return r;
    }
    r.output = QString::fromUtf8(p.readAll());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}
const QString kSrc = QStringLiteral(VEMLO_TEST_SOURCE_DIR "/packaging/");
} // namespace

class TestPackage : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString deb, dataDeb;

private slots:
    void validators_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop entry") << "desktop-file-validate"
                                       << QStringList{kSrc + "example.vemloege.VemloEGE.desktop"};
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate", "--no-net", "--pedantic",
                                                 VEMLO_TEST_BINARY_DIR "/packaging/example.vemloege.VemloEGE.metainfo.xml"};
    }
    void validators()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const QString exe = tool(program.toLatin1().constData());
        if (exe.isEmpty())
            QSKIP(qPrintable(program + " is not installed"));
        const Result r = run(exe, args);
        QVERIFY2(r.code == 0, qPrintable(r.output));
        if (program == "desktop-file-validate")
            QVERIFY2(r.output.trimmed().isEmpty(), qPrintable(r.output)); // no hints either
        else
            QVERIFY2(r.output.split('\n').filter(QRegularExpression("^[EW]: ")).isEmpty(), qPrintable(r.output));
    }

    // The metainfo names screenshots only when they are published: with a
    // web folder it lists the committed pictures of packaging/screenshots
    // (PNG files at the window's designed size) and still validates;
    // without one it has no screenshots tag.
    void metainfoScreenshots_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("published") << "https://example.org/vemlo/shots/";
        QTest::newRow("not published") << "";
    }
    void metainfoScreenshots()
    {
        QFETCH(QString, baseUrl);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString out = dir.filePath("example.vemloege.VemloEGE.metainfo.xml");
        const Result made = run(VEMLO_CMAKE, {"-DMETAINFO_IN=" + kSrc + "example.vemloege.VemloEGE.metainfo.xml.in",
                                              "-DMETAINFO_OUT=" + out, "-DVEMLO_SCREENSHOT_BASE_URL=" + baseUrl,
                                              "-P", kSrc + "Metainfo.cmake"});
        QVERIFY2(made.code == 0, qPrintable(made.output));
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        const QRegularExpression image("<image type=\"source\" width=\"(\\d+)\" height=\"(\\d+)\">([^<]+)</image>");
        QStringList files;
        for (const QRegularExpressionMatch &m : image.globalMatch(xml)) {
            const QString url = m.captured(3);
            QVERIFY2(url.startsWith("https://example.org/vemlo/shots/page-"), qPrintable(url));
            const QString file = kSrc + "screenshots/" + url.section('/', -1);
            QFile png(file);
            QVERIFY2(png.open(QIODevice::ReadOnly), qPrintable(file + " is not committed"));
            // the PNG header: signature, IHDR length and type, width, height
            const QByteArray head = png.read(24);
            QVERIFY2(head.size() == 24 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR",
                     qPrintable(file));
            auto be32 = [&head](int at) {
                return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16)
                    | (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
            };
            QCOMPARE(QString::number(be32(16)), m.captured(1));
            QCOMPARE(QString::number(be32(20)), m.captured(2));
            files << file;
        }
        if (baseUrl.isEmpty()) {
            QVERIFY(files.isEmpty());
            QVERIFY(!xml.contains("<screenshots>"));
        } else {
            QVERIFY(files.size() >= 2);
            QCOMPARE(xml.count("<screenshot type=\"default\">"), 1);
        }
        const QString appstream = tool("appstreamcli");
        if (appstream.isEmpty())
            QSKIP("appstreamcli is not installed");
        const Result r = run(appstream, {"validate", "--no-net", "--pedantic", out});
        QVERIFY2(r.code == 0, qPrintable(r.output));
        QVERIFY2(r.output.split('\n').filter(QRegularExpression("^[EW]: ")).isEmpty(), qPrintable(r.output));
    }

    // Two packages: the programs for this architecture and their data for
    // all; the programs depend on the data, the font and the plug-ins they
    // load at run time.
    void debianPackage()
    {
        if (tool("dpkg-deb").isEmpty() || tool("dpkg-shlibdeps").isEmpty())
            QSKIP("dpkg-deb or dpkg-shlibdeps is not installed");
        QVERIFY(tmp.isValid());
        const Result r = run(VEMLO_CPACK, {"-G", "DEB", "--config", VEMLO_TEST_BINARY_DIR "/CPackConfig.cmake",
                                           "-B", tmp.path()},
                             800000, tmp.path());
        QVERIFY2(r.code == 0, qPrintable(r.output));
        const QStringList debs = QDir(tmp.path()).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 2);
        for (const QString &d : debs)
            (d.startsWith("vemlo-ege-data_") ? dataDeb : deb) = tmp.filePath(d);
        QVERIFY(!deb.isEmpty() && !dataDeb.isEmpty());

        const Result info = run("dpkg-deb", {"--field", deb, "Package", "Version", "Section", "Depends", "Recommends", "Architecture"});
        QVERIFY(info.output.contains("Package: vemlo-ege\n"));
        QVERIFY(info.output.contains("Section: education"));
        QVERIFY(info.output.contains("libqt6")); // found by shlibdeps
        for (const char *dep : {"vemlo-ege-data (= 1.2.0)", "fonts-wine", "qt6-translations-l10n", "libqt6svg6"})
            QVERIFY2(info.output.contains(dep), qPrintable(info.output));
        QVERIFY2(info.output.contains("Recommends: pocketsphinx-en-us, xdg-utils"), qPrintable(info.output));
        QVERIFY(!info.output.contains("Architecture: all"));
        const Result dataInfo = run("dpkg-deb", {"--field", dataDeb, "Package", "Architecture"});
        QVERIFY2(dataInfo.output.contains("Package: vemlo-ege-data\n"), qPrintable(dataInfo.output));
        QVERIFY2(dataInfo.output.contains("Architecture: all"), qPrintable(dataInfo.output));

        const Result list = run("dpkg-deb", {"--contents", deb});
        for (const char *path :
             {"./usr/bin/vemlo-user-setup", "./usr/bin/VemloEGE_Eng", "./usr/libexec/vemlo-ege/Uninstall_VemloEGEPersonal",
              "./usr/share/applications/example.vemloege.VemloEGE.desktop",
              "./usr/share/metainfo/example.vemloege.VemloEGE.metainfo.xml",
              "./usr/share/doc/vemlo-ege/copyright", "./usr/share/doc/vemlo-ege/changelog.gz"})
            QVERIFY2(list.output.contains(QString::fromUtf8(path)), path);
        // the library the program and its plugin share, and the plugin with
        // the station's parts past its first window, not executable
        for (const char *path : {VEMLO_STATION_LIB_PATH, VEMLO_STATION_PARTS_PATH})
            QVERIFY2(QRegularExpression(QStringLiteral("-rw-r--r-- [^\n]* \\./usr/%1\n")
                                            .arg(QRegularExpression::escape(QString::fromUtf8(path))))
                         .match(list.output)
                         .hasMatch(),
                     qPrintable(list.output));
        QVERIFY(!list.output.contains("/usr/share/vemlo-ege/"));
        const Result dataList = run("dpkg-deb", {"--contents", dataDeb});
        for (const char *path :
             {"./usr/share/vemlo-ege/VemloEGEPersonalHelp.html", "./usr/share/vemlo-ege/Sound/Start speaking.wav",
              "./usr/share/vemlo-ege/Music/3.mp3", "./usr/share/doc/vemlo-ege-data/copyright"})
            QVERIFY2(dataList.output.contains(QString::fromUtf8(path)), path);
        QVERIFY(!dataList.output.contains("/usr/bin/"));
    }

    // No errors, and none of the hardening tags (the programs are built
    // with dpkg-buildflags' flags).
    void lintianClean_data()
    {
        QTest::addColumn<bool>("data");
        QTest::newRow("vemlo-ege") << false;
        QTest::newRow("vemlo-ege-data") << true;
    }
    void lintianClean()
    {
        QFETCH(bool, data);
        const QString file = data ? dataDeb : deb;
        if (file.isEmpty())
            QSKIP("no package was built");
        const QString lintian = tool("lintian");
        if (lintian.isEmpty())
            QSKIP("lintian is not installed");
        const Result r = run(lintian, {"--no-tag-display-limit", file}, 800000);
        QVERIFY2(r.code >= 0, qPrintable(r.output));
        const QStringList errors = r.output.split('\n').filter(QRegularExpression("^E: "));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        const QStringList hardening = r.output.split('\n').filter(QRegularExpression("hardening"));
        QVERIFY2(hardening.isEmpty(), qPrintable(hardening.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
