// The window icon the program carries for when the icon theme has none: each
// of its sizes is the packaged SVG exactly as Qt's SVG icon engine draws it,
// so a changed SVG cannot leave an older picture behind.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QtTest>

class TestWindowIcon : public QObject {
    Q_OBJECT

private slots:
    void pngIsTheSvg_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {16, 32, 64, 128})
            QTest::addRow("%dx%d", size, size) << size;
    }

    void pngIsTheSvg()
    {
        QFETCH(int, size);
        const QString source = QStringLiteral(VEMLO_TEST_SOURCE_DIR);
        const QIcon svg(source + QStringLiteral("/packaging/example.vemloege.VemloEGE.svg"));
        const QImage drawn = svg.pixmap(QSize(size, size)).toImage();
        if (drawn.isNull())
            QSKIP("Qt's SVG icon engine is not installed");
        const QImage png(source + QStringLiteral("/station/shell/icon/icon-%1.png").arg(size), "PNG");
        QVERIFY(!png.isNull());
        // the form the X11 window icon takes
        QCOMPARE(png.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(TestWindowIcon)
#include "tst_windowicon.moc"
