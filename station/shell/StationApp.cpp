#include "StationApp.h"

#include "BuildSettings.h"
#include "InstanceMarker.h"
#include "Main.h"
#include "Param.h"
#include "ProgramOptions.h"
#include "StationAccessibility.h"
#include "StationFont.h"
#include "StationModule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLibrary>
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

#ifndef VEMLO_STATION_PARTS_BUILT_IN
// Where the module with the parts past the first window lies: in the
// package's library folder once installed, beside the program in the build
// tree.
QStringList StationPartsPaths()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(kStationPartsModule);
    return {QDir::cleanPath(dir + QStringLiteral("/" VEMLO_STATION_PARTS_RELDIR "/") + name),
            dir + QLatin1Char('/') + name};
}
#endif

// The module's entry; null with the reason (in Russian) in `error`.
const StationPartsEntry *LoadStationParts(QString *error)
{
#ifdef VEMLO_STATION_PARTS_BUILT_IN
    Q_UNUSED(error);
    return vemlo_station_parts_entry();
#else
    const QStringList paths = StationPartsPaths();
    QString path;
    for (const QString &p : paths)
        if (QFileInfo::exists(p)) {
            path = p;
            break;
        }
    if (path.isEmpty()) {
        *error = QStringLiteral("модуль %1 не найден (искали: %2)")
                     .arg(QString::fromLatin1(kStationPartsModule), paths.join(QStringLiteral(", ")));
        return nullptr;
    }
    // never unloaded: what it builds lives until the program ends
    static QLibrary lib;
    lib.setFileName(path);
    if (!lib.load()) {
        *error = QStringLiteral("модуль %1 не загружается: %2").arg(path, lib.errorString());
        return nullptr;
    }
    using Entry = const StationPartsEntry *(*)();
    const auto entry = reinterpret_cast<Entry>(lib.resolve(kStationPartsEntryName));
    const StationPartsEntry *parts = entry ? entry() : nullptr;
    if (!parts || parts->version != kStationPartsVersion) {
        *error = QStringLiteral("модуль %1 не подходит к этой версии программы").arg(path);
        return nullptr;
    }
    return parts;
#endif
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

// The parts from the module, built for the window right after its first
// paint; without them the station says why and ends.
class ModulePartsFactory final : public StationPartsFactory {
public:
    ModulePartsFactory(QApplication &app, const QString &prDataDir) : m_app(app), m_prDataDir(prDataDir) {}

    std::unique_ptr<StationParts> build(MainWindow &window) override
    {
        InstallQtTranslations(m_app);
        // the icon theme lookup costs more than the bare window: the icon
        // follows the first paint
        QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kDesktopFileName), StationIcon()));
        QString error;
        if (const StationPartsEntry *entry = LoadStationParts(&error))
            return std::unique_ptr<StationParts>(entry->build(window, m_prDataDir));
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
        const StationPartsEntry *parts = LoadStationParts(&error);
        if (!parts)
            QTextStream(stderr) << MissingPartsText(error) << '\n';
        return parts && parts->requestFront(prDataDir);
    }

private:
    QApplication &m_app;
    QString m_prDataDir;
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
        if (ModulePartsFactory(app, prDataDir).requestFront(prDataDir))
            err << "Станция уже запущена: её окно выведено на передний план.\n";
        else
            err << "Станция уже запущена.\n";
        return 0;
    }

    // The window comes first; the sound system, players, network and the
    // answer to a second start are built right after its first paint, from
    // the module, before the start-up sequence that uses them.
    ModulePartsFactory factory(app, prDataDir);
    auto Form1 = std::make_unique<MainWindow>(factory, nullptr, prDataDir, beside.tempDir(), nullptr,
                                              MainWindow::PageBuilding::StartPageFirst);
    if (Form1->state().tmp().isEmpty()) {
        InstallQtTranslations(app);
        QMessageBox::critical(nullptr, QString::fromUtf8(kMainCaption),
                              QStringLiteral("Не удалось создать временную папку программы."));
        return 1;
    }
    QObject::connect(Form1.get(), &MainWindow::exitRequested, &app,
                     [](int code) { QCoreApplication::exit(code); });

    // a screen smaller than the pages (large scaling) gets a window that
    // fits it; the pages then scroll
    if (QScreen *screen = Form1->screen())
        Form1->resize(StationWindowSize(screen->availableGeometry().size()));
    Form1->show();
    const int rc = app.exec();
    Form1.reset();
    return rc;
}
