#include "StationApp.h"

#include "BuildSettings.h"
#include "InstanceMarker.h"
#include "Main.h"
#include "Param.h"
#include "PluginPartsLoader.h"
#include "ProgramOptions.h"
#include "StationAccessibility.h"
#include "StationFont.h"
#include "PluginPartsLoader.h"
#include "StationParts.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Qt's own texts (context menus of text fields, standard buttons) in
// Russian, as the rest of the station. None of them is on the first
// window's first frame, so the window does not wait for them: installed
// once, right after its first paint, or before the one message box that
// can come before it (the program then ends).
void InstallQtTranslations(QApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qt_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
    else
        qWarning("Qt's Russian translations not found (qt6-translations-l10n)");
}

// Qt's global pool splits a large image scaling or conversion on the main
// thread into as many parts as the pool has threads (the pictures
// themselves are decoded on a pool of their own, see VariantPictures.cpp).
// Every thread it starts keeps a stack while it lives; for the pictures'
// shown sizes more than six parts only cost memory.
void LimitWorkerThreads()
{
    constexpr int kMostWorkers = 6;
    // The jobs come in bursts (the pictures at the start of an exam, a large
    // scaling right after them); a worker waiting for the next burst keeps
    // its stack resident, so it ends soon after its last job.
    constexpr int kIdleWorkerMs = 2000;
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), kMostWorkers));
    pool->setExpiryTimeout(kIdleWorkerMs);
}

const char *const kDesktopFileName = "example.vemloege.VemloEGE";

// The program's own icon, for when the icon theme has none: the sizes of an
// X11 window icon, rendered from the packaged SVG (see CMakeLists.txt).
QIcon StationIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 64, 128})
        icon.addFile(QStringLiteral(":/station/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString Description()
{
    return QStringLiteral("Станция записи ответов устной части ЕГЭ по английскому языку.");
}

// What the first window waits on but needs no window system, done on a
// thread of its own while Qt connects to the display: fontconfig reads its
// configuration and font caches and takes Wine's Tahoma when needed (the
// start page's text needs them), the instance marker is taken and the
// private temporary folder made.
class StartupBeside {
public:
    StartupBeside(const QString &prDataDir, const QStringList &fontFiles)
        : m_prDataDir(prDataDir), m_fontFiles(fontFiles), m_thread([this] { run(); })
    {}
    ~StartupBeside() { join(); }
    StartupBeside(const StartupBeside &) = delete;
    StartupBeside &operator=(const StartupBeside &) = delete;

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // after join()
    bool otherStationRunning() const { return m_otherRunning; }
    // the folder, or empty when it could not be made (the window tries again)
    QString tempDir() const { return m_tmp && m_tmp->isValid() ? m_tmp->path() : QString(); }

private:
    void run()
    {
        FcInit();
        AddWineTahomaToFontconfig(m_fontFiles);
        m_marker.emplace(m_prDataDir);
        m_otherRunning = !m_marker->isHeld() && IsStationRunningMarker(m_prDataDir);
        if (!m_otherRunning)
            m_tmp.emplace(MainWindow::StationTempDirPattern());
    }

    const QString m_prDataDir;
    const QStringList m_fontFiles;
    std::optional<StationInstanceMarker> m_marker; // held for the whole run: the uninstaller checks it
    bool m_otherRunning = false;
    std::optional<QTemporaryDir> m_tmp; // removed at the end, after the window
    std::thread m_thread;               // last: it starts once the members above are made
};

QString MissingPartsText(const QString &reason)
{
    return QStringLiteral("Не удалось загрузить часть программы: %1. Звук, варианты и сеть недоступны. "
                          "Переустановите программу.")
        .arg(reason);
}

// The parts from the plugin, built for the window right after its first
// paint; without them the station says why and ends.
class PluginPartsFactory final : public StationPartsFactory {
public:
    explicit PluginPartsFactory(QApplication &app) : m_app(app) {}

    std::unique_ptr<StationParts> build(MainWindow &window) override
    {
        InstallQtTranslations(m_app);
        // the icon theme lookup costs more than the bare window: the icon
        // follows the first paint
        QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kDesktopFileName), StationIcon()));
        QString error;
        if (StationPartsFactory *plugin = LoadStationPartsPlugin(&error))
            return plugin->build(window);
        // without its parts the station cannot run an exam: it says why and ends
        const QString text = MissingPartsText(error);
        QTextStream(stderr) << text << '\n';
        QMessageBox::critical(&window, QString::fromUtf8(kMainCaption), text);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
        return nullptr;
    }

    bool requestFront(const QString &prDataDir) override
    {
        QString error;
        StationPartsFactory *plugin = LoadStationPartsPlugin(&error);
        if (!plugin)
            QTextStream(stderr) << MissingPartsText(error) << '\n';
        return plugin && plugin->requestFront(prDataDir);
    }

private:
    QApplication &m_app;
};

} // namespace

int RunStation(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("VemloEGE_Eng"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VEMLO_VERSION));
    // --help and --version need no display
    if (AsksForProgramInfo(argc, argv))
        if (const auto rc = HandleProgramInfo(argc, argv, Description()))
            return *rc;
    const QString prDataDir = DefaultPrDataDir();
    StartupBeside beside(prDataDir, WineTahomaFiles());
    QApplication app(argc, argv);
    if (const auto rc = HandleProgramOptions(QApplication::arguments(), Description()))
        return *rc;
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    LimitWorkerThreads();
    InstallStationAccessibility();
    beside.join();
    // after the marker: its file names the program by the name it had then
    QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
    QApplication::setFont(QFont(LoadStationFont(), 8));

    if (beside.otherStationRunning()) {
        // one station per data folder: the running one comes to the front
        QTextStream err(stderr);
        if (PluginPartsFactory(app).requestFront(prDataDir))
            err << "Станция уже запущена: её окно выведено на передний план.\n";
        else
            err << "Станция уже запущена.\n";
        return 0;
    }

    // The window comes first; the sound system, players, network and the
    // answer to a second start are built right after its first paint, from
    // the plugin, before the start-up sequence that uses them.
    PluginPartsFactory factory(app);
    auto window = std::make_unique<MainWindow>(factory, nullptr, prDataDir, beside.tempDir(), nullptr,
                                              MainWindow::PageBuilding::StartPageFirst);
    if (window->state().tmp().isEmpty()) {
        InstallQtTranslations(app);
        QMessageBox::critical(nullptr, QString::fromUtf8(kMainCaption),
                              QStringLiteral("Не удалось создать временную папку программы."));
        return 1;
    }
    QObject::connect(window.get(), &MainWindow::exitRequested, &app,
                     [](int code) { QCoreApplication::exit(code); });

    // a screen smaller than the pages (large scaling) gets a window that
    // fits it; the pages then scroll
    if (QScreen *screen = window->screen())
        window->resize(StationWindowSize(screen->availableGeometry().size()));
    window->show();
    const int rc = app.exec();
    window.reset();
    return rc;
}
