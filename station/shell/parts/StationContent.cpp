#include "StationContent.h"

#include "DownVarPack.h"
#include "LoadingWindow.h"
#include "Main.h"
#include "NetClient.h"
#include "PackStore.h"
#include "ProxySet.h"
#include "StationVariants.h"
#include "UpdateCheck.h"
#include "WindowHold.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

StationContent::StationContent(MainWindow &window, StationVariants &variants)
{
    m_autoUpdate = UpdateCheck::automaticAtStart(window.settingsFile());
    m_net = new NetClient(window.settingsFile(), &window);

    LoadingContext lc;
    lc.net = m_net;
    lc.dataDir = window.dataDir();
    lc.mainWindow = &window;
    m_loading = new LoadingWindow(lc, &window);
    // What the loading window reports shows in the window: the variant list
    // emptied while a download runs, then filled from the pack list file
    // (the view button follows it), and the surname field focused.
    QObject::connect(m_loading, &LoadingWindow::variantsCleared, &window,
                     [&window] { window.variantList()->clear(); });
    QObject::connect(m_loading, &LoadingWindow::variantsLoaded, &window, [&window, &variants] {
        SetListInComboBox(window.variantList(), window.viewVariantButton(), window.dataDir());
        SetVariantList(*variants.packList(), window.dataDir());
    });
    QObject::connect(m_loading, &LoadingWindow::surnameFocusWanted, &window,
                     [&window] { FocusWhenEnabled(&window, window.surnameEdit()); });
    m_netDialog = new NetworkDialog(window.settingsFile(), &window);
    m_updateWait = new UpdateWaitWindow(&window);

    UpdateContext uc;
    uc.net = m_net;
    uc.settingsFile = window.settingsFile();
    uc.tmpDir = window.state().tmp();
    uc.waitWindow = m_updateWait;
    uc.AutoVerUpdate = &m_autoUpdate;
    uc.mainWindow = &window;
    uc.closeMainWindow = [&window] { return window.close(); };
    m_update = new UpdateCheck(uc, &window);
}

void StationContent::prefillNetDialog()
{
    m_netDialog->Prefill();
}

void StationContent::startLoading()
{
    m_loading->StartLoading();
}

// the mode follows the flag, which the check clears after its first run
void StationContent::checkUpdates(bool)
{
    m_update->checkForUpdates();
}

void StationContent::showNetDialog()
{
    m_netDialog->ShowFromMainWindow();
}
