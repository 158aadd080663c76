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
    QString deb;

private slots:
    void validators_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop entry") << "desktop-file-validate"
                                       << QStringList{kSrc + "example.vemloege.VemloEGE.desktop"};
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate", "--no-net", "--pedantic",
                                                 kSrc + "example.vemloege.VemloEGE.metainfo.xml"};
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
        QCOMPARE(debs.size(), 1);
        deb = tmp.filePath(debs.first());

        const Result info = run("dpkg-deb", {"--field", deb, "Package", "Version", "Section", "Depends"});
        QVERIFY(info.output.contains("Package: vemlo-ege"));
        QVERIFY(info.output.contains("Section: education"));
        QVERIFY(info.output.contains("libqt6")); // found by shlibdeps
        const Result list = run("dpkg-deb", {"--contents", deb});
        for (const char *path :
             {"./usr/bin/vemlo-user-setup", "./usr/libexec/vemlo-ege/Uninstall_VemloEGEPersonal",
              "./usr/share/vemlo-ege/VemloEGEPersonalHelp.html", "./usr/share/vemlo-ege/Sound/Start speaking.wav",
              "./usr/share/vemlo-ege/Music/3.mp3", "./usr/share/applications/example.vemloege.VemloEGE.desktop",
              "./usr/share/metainfo/example.vemloege.VemloEGE.metainfo.xml",
              "./usr/share/doc/vemlo-ege/copyright", "./usr/share/doc/vemlo-ege/changelog.gz"})
            QVERIFY2(list.output.contains(QString::fromUtf8(path)), path);
    }

    void lintianClean()
    {
        if (deb.isEmpty())
            QSKIP("no package was built");
        const QString lintian = tool("lintian");
        if (lintian.isEmpty())
            QSKIP("lintian is not installed");
        const Result r = run(lintian, {"--no-tag-display-limit", deb}, 800000);
        QVERIFY2(r.code >= 0, qPrintable(r.output));
        const QStringList errors = r.output.split('\n').filter(QRegularExpression("^E: "));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
