#pragma once
// The content server over the network client: the loading window that
// fills the variant list, the network dialog and the update check. It owns
// whether the next start-up checks for updates on its own.

#include "ContentSync.h"

class LoadingWindow;
class MainWindow;
class NetClient;
class NetworkDialog;
class StationVariants;
class UpdateCheck;
class UpdateWaitWindow;

class StationContent final : public ContentSync {
public:
    // What the loading window reports fills the window's variant list and
    // the store's pack list and focuses the surname field.
    StationContent(MainWindow &window, StationVariants &variants);

    void prefillNetDialog() override;
    void startLoading() override;
    void checkUpdates(bool automatic) override;
    bool autoUpdateCheck() const override { return m_autoUpdate; }
    void showNetDialog() override;

private:
    bool m_autoUpdate = true;   // the settings' VerUpdate; the check clears it after its first run
    NetClient *m_net = nullptr; // children of the window
    LoadingWindow *m_loading = nullptr;
    NetworkDialog *m_netDialog = nullptr;
    UpdateWaitWindow *m_updateWait = nullptr;
    UpdateCheck *m_update = nullptr;
};
