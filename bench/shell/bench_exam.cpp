// One whole exam on the main window's clocks at normal speed (or at the
// tick that VEMLO_TICK_MS sets), with the sound steps replaced by no-ops.
// Prints when each phase began and the finish came, against the designed
// 8 countdowns of 6 ticks and 792 ticks of phases, and the drift.
#include "Main.h"
#include "Param.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    const QString prData = root.path() + QStringLiteral("/data");
    const QString data = prData + QStringLiteral("/VemloEGEPersonal/");
    QDir().mkpath(data + QStringLiteral("Variants/EGE/Pack1"));
    QFile pack(data + QStringLiteral("Variants/EGE/Pack1/1.vrfp"));
    pack.open(QIODevice::WriteOnly);
    pack.write("pack");
    pack.close();
    IniWriteString(data + QStringLiteral("setting.ini"), QStringLiteral("options"), QStringLiteral("Music"),
                   QStringLiteral("0"));

    StationHooks h;
    h.findVariantFile = [](const QString &) { return QStringLiteral("Variants/EGE/Pack1/1.vrfp"); };
    h.loadVariant = [](const QString &, const QString &) { return ExamVariant{}; };
    h.startRecording = [](const QString &) {};
    h.stopRecording = [] {};
    h.playPrompt = [](const QString &, const QString &) {};
    h.waveLengthMs = [](const QString &) -> qint64 { return 0; };
    h.ask = [](QWidget *, const QString &, const QString &) { return false; };
    h.error = [](QWidget *, const QString &t, const QString &x) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(t), qPrintable(x));
    };
    TForm1 form(h, prData, root.path() + QStringLiteral("/"));
    form.ComboBox1->addItem(QStringLiteral("Вариант 1"));
    form.Edit1->setText(QStringLiteral("Bench"));
    form.Edit2->setText(QStringLiteral("Mark"));
    form.Edit3->setText(QStringLiteral("11"));

    const int tick = TForm1::tickInterval();
    const int lengths[9] = {0, 90, 90, 90, 102, 90, 120, 90, 120};
    qint64 expectedBegin[9] = {};
    qint64 ticks = 0;
    for (int n = 1; n <= 8; ++n) {
        ticks += 6;
        expectedBegin[n] = ticks * tick;
        ticks += lengths[n];
    }
    const qint64 expectedEnd = ticks * tick; // (792 + 48) ticks

    QElapsedTimer clock;
    qint64 begun[9] = {};
    int lastPhase = 0;
    QObject::connect(form.PageControl1, &QStackedWidget::currentChanged, &form, [&](int page) {
        // a phase page comes up as its phase begins (NumTask is already set)
        if (page >= PageTask1Prep && page != PageFinish && form.NumTask != lastPhase) {
            lastPhase = form.NumTask;
            begun[lastPhase] = clock.elapsed();
        }
        if (page == PageFinish) {
            const qint64 end = clock.elapsed();
            std::printf("tick %d ms; designed length %lld ms ((792 + 48) ticks)\n", tick,
                        static_cast<long long>(expectedEnd));
            for (int n = 1; n <= 8; ++n)
                std::printf("phase %d began at %9lld ms (designed %9lld, drift %+5lld ms)\n", n,
                            static_cast<long long>(begun[n]), static_cast<long long>(expectedBegin[n]),
                            static_cast<long long>(begun[n] - expectedBegin[n]));
            std::printf("finish at %lld ms: drift %+lld ms\n", static_cast<long long>(end),
                        static_cast<long long>(end - expectedEnd));
            QCoreApplication::exit(0);
        }
    });
    form.PageControl1->setCurrentIndex(PagePreStart);
    clock.start();
    form.Button12Click();
    if (!form.Timer3->isActive()) {
        std::fprintf(stderr, "the exam did not start\n");
        return 1;
    }
    return app.exec();
}
