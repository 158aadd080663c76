#pragma once
// The main window with fake services: every call is written to a log,
// message boxes are answered by the test, and a small data folder with one
// pack file stands in for the installed content.

#include "ExamClock.h"
#include "ExamEngine.h"
#include "Main.h"
#include "Param.h"
#include "fakes/FakeServices.h"

#include <QAbstractButton>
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

    QStringList log; // prompts, recordings, melody calls, dialogs, "terminate"
    std::function<void(ExamVariant &)> adjustVariant; // changes the next variants loaded

    FakeDialogs dialogs{log};
    FakeSound sound;
    FakeRecording recording{log};
    FakeAudio audio{log};
    FakeVariants variants{log};
    FakeContent content;
    FakeHelp help;
    FakeAttempts attempts;
    QStringList &errors = dialogs.errors;       // "caption|text"
    QStringList &questions = dialogs.questions; // "caption|text"

    // The parts the window builds: these fakes.
    struct Parts final : StationParts {
        FakeStation &st;
        explicit Parts(FakeStation &s) : st(s) {}
        StationServices services() override
        {
            return StationServices{st.sound,   st.recording, st.audio,   st.variants,
                                   st.content, st.help,      st.attempts};
        }
        void finishAnswers() override {}
    };
    struct Factory final : StationPartsFactory {
        FakeStation &st;
        explicit Factory(FakeStation &s) : st(s) {}
        std::function<void()> onBuild;
        bool fails = false; // the parts cannot be built
        std::unique_ptr<StationParts> build(MainWindow &window) override
        {
            if (onBuild)
                onBuild();
            st.audio.window = st.variants.window = st.content.window = &window;
            if (fails)
                return nullptr;
            return std::make_unique<Parts>(st);
        }
        bool requestFront(const QString &) override { return false; }
    } factory{*this};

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
        // Each picture has its own colour, so one pixel tells which picture reached a label: red
        // for task 2, green, blue and yellow for the task 3 photos, cyan and magenta for task 4.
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
        variants.dataDir = dataDir();
        variants.variant = [this] {
            ExamVariant v = sampleVariant();
            if (adjustVariant)
                adjustVariant(v);
            return v;
        };
    }

    // A window on the fakes; its request to end the program is logged as
    // "terminate".
    std::unique_ptr<MainWindow> window(MainWindow::PageBuilding building = MainWindow::PageBuilding::AllPages)
    {
        auto w = std::make_unique<MainWindow>(factory, &dialogs, prData(), tmpDir(), nullptr, building);
        QObject::connect(w.get(), &MainWindow::exitRequested, w.get(),
                         [this] { log << QStringLiteral("terminate"); });
        return w;
    }

    // realClock: the window's own timer clock (VEMLO_TICK_MS) instead of
    // one ticked by the test
    MainWindow &make(bool realClock = false)
    {
        form = window();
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
            if (form->state().numTask() == n && form->exam()->stage() == ExamEngine::Stage::Phase)
                return true;
            if (!tick())
                return false;
        }
        return false;
    }
    // Ticks until the finish page is shown.
    bool runToFinish()
    {
        auto atFinish = [this] { return form->currentPage() == PageFinish; };
        for (int i = 0; i < 2000 && !atFinish(); ++i)
            if (!tick())
                return false;
        return atFinish();
    }

    // Prompts, recordings and melody calls, in order.
    QStringList take()
    {
        // Reading empties the log, so the next comparison sees only what happened after this call.
        QStringList out = log;
        log.clear();
        return out;
    }
};
