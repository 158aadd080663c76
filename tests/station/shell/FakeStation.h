#pragma once
// Fakes for the main window's hooks: every call is written to a log, message
// boxes are answered by the test, and a small data folder with one pack file
// stands in for the installed content.

#include "ExamClock.h"
#include "ExamEngine.h"
#include "Main.h"
#include "Param.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStackedWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <stdexcept>

struct FakeStation {
    QTemporaryDir root;
    QString prData() const { return root.path() + QStringLiteral("/data"); }
    QString dataDir() const { return prData() + QStringLiteral("/VemloEGEPersonal/"); }
    QString tmpDir() const { return root.path() + QStringLiteral("/tmp"); }

    QStringList log;
    QStringList errors;      // "caption|text"
    QStringList questions;   // "caption|text"
    std::function<bool()> answer = [] { return true; }; // reply to a question box
    QString packRel = QStringLiteral("Variants\\EGE\\Pack1\\1.vrfp");
    bool variantThrows = false;
    std::function<void(ExamVariant &)> adjustVariant; // changes the next variants loaded
    QList<qint64> lengths = {5900, 60000, 65000, 119999}; // < 0: cannot be opened
    bool melodyPlays = true;
    std::unique_ptr<MainWindow> form;
    ManualExamClock *clock = nullptr; // ticked by hand unless the real clock runs

    static ExamVariant sampleVariant()
    {
        ExamVariant v;
        v.Task1Text = QStringLiteral("Imagine that you are preparing a project.");
        v.ReadingText = QStringLiteral("Bees are insects that live in colonies.");
        v.Task2Text = QStringLiteral("Study the advertisement.");
        v.Task2Questions = {QStringLiteral("location"), QStringLiteral("price"), QStringLiteral("duration"),
                            QStringLiteral("discounts"), QStringLiteral("number of people")};
        v.Task3Text = QStringLiteral("Imagine that you are showing your photo album.");
        v.Task3Items = {QStringLiteral("where"), QStringLiteral("what"), QStringLiteral("who"),
                        QStringLiteral("why"), QStringLiteral("how")};
        v.Task4Text = QStringLiteral("Compare the two photographs.");
        v.Task4Items = {QStringLiteral("describe"), QStringLiteral("similar"), QStringLiteral("different"),
                        QStringLiteral("prefer"), QStringLiteral("why")};
        const Qt::GlobalColor colors[6] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
        auto img = [&](int k) {
            QImage i(64, 48, QImage::Format_RGB32);
            i.fill(colors[k]);
            return i;
        };
        v.Task2Picture = img(0);
        for (int i = 0; i < 3; ++i)
            v.Task3Photos[i] = img(1 + i);
        for (int i = 0; i < 2; ++i)
            v.Task4Photos[i] = img(4 + i);
        return v;
    }

    FakeStation()
    {
        QDir().mkpath(dataDir() + QStringLiteral("Variants/EGE/Pack1"));
        QDir().mkpath(tmpDir());
        QFile f(dataDir() + QStringLiteral("Variants/EGE/Pack1/1.vrfp"));
        f.open(QIODevice::WriteOnly);
        f.write("pack");
    }

    StationHooks hooks()
    {
        StationHooks h;
        h.ask = [this](QWidget *, const QString &t, const QString &x) {
            questions << t + QLatin1Char('|') + x;
            return answer();
        };
        h.error = [this](QWidget *, const QString &t, const QString &x) { errors << t + QLatin1Char('|') + x; };
        h.findVariantFile = [this](const QString &name) {
            log << QStringLiteral("find:") + name;
            return packRel;
        };
        h.loadVariant = [this](const QString &pack, const QString &scratch) {
            log << QStringLiteral("load:") + QDir(dataDir()).relativeFilePath(pack) + QLatin1Char('|')
                    + (scratch == form->tmp ? QStringLiteral("tmp") : scratch);
            if (variantThrows)
                throw std::runtime_error("Файл варианта повреждён");
            ExamVariant v = sampleVariant();
            if (adjustVariant)
                adjustVariant(v);
            return v;
        };
        h.startRecording = [this](const QString &file) {
            log << QStringLiteral("rec:") + QFileInfo(file).fileName();
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write("RIFF");
        };
        h.stopRecording = [this] { log << QStringLiteral("stop"); };
        h.playPrompt = [this](const QString &root, const QString &rel) {
            log << QStringLiteral("prompt:") + rel;
            // prompts come from the installation, interview questions from
            // the variant through the scratch folder
            if (root != form->RootDir && root != form->tmp)
                log << QStringLiteral("wrong root");
        };
        h.startMelody = [this](const QString &file) {
            log << QStringLiteral("melody:") + QDir(form->RootDir).relativeFilePath(file);
            return melodyPlays;
        };
        h.stopMelody = [this] { log << QStringLiteral("melody-stop"); };
        h.waveLengthMs = [this](const QString &file) -> qint64 {
            const int n = QFileInfo(file).baseName().right(1).toInt();
            const qint64 ms = lengths.value(n - 1, -1);
            if (ms < 0)
                throw std::runtime_error("Open Failed");
            return ms;
        };
        h.stopPlaybackTimers = [this] { log << QStringLiteral("playback-timers-stop"); };
        h.terminate = [this] { log << QStringLiteral("terminate"); };
        // the bundle's file dialogs are cancelled unless a test answers them
        h.chooseSaveFile = [this](QWidget *, const QString &, const QString &) {
            log << QStringLiteral("save-dialog");
            return QString();
        };
        h.chooseFolder = [this](QWidget *, const QString &, const QString &) {
            log << QStringLiteral("folder-dialog");
            return QString();
        };
        return h;
    }

    // realClock: the window's own timer clock (VEMLO_TICK_MS) instead of
    // one ticked by the test
    MainWindow &make(bool realClock = false)
    {
        form = std::make_unique<MainWindow>(hooks(), prData(), tmpDir());
        clock = nullptr;
        if (!realClock) {
            clock = new ManualExamClock;
            form->setExamClock(clock);
        }
        return *form;
    }

    // One tick of the hand clock; false when the exam has no clock running.
    bool tick() { return clock->tick(); }
    // Ticks until phase n has begun (its clock runs).
    bool runToPhase(int n)
    {
        for (int i = 0; i < 2000; ++i) {
            if (form->NumTask == n && form->exam()->stage() == ExamEngine::Stage::Phase)
                return true;
            if (!tick())
                return false;
        }
        return false;
    }
    // Ticks until the finish page is shown.
    bool runToFinish()
    {
        auto atFinish = [this] { return form->PageControl1->currentIndex() == PageFinish; };
        for (int i = 0; i < 2000 && !atFinish(); ++i)
            if (!tick())
                return false;
        return atFinish();
    }

    // Prompts, recordings and melody calls, in order.
    QStringList take()
    {
        QStringList out = log;
        log.clear();
        return out;
    }
};
