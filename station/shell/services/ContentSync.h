#pragma once
// The content server: the variant list's download, the network dialog and
// the update check.

class ContentSync {
public:
    virtual ~ContentSync() = default;
    virtual void prefillNetDialog() = 0;
    // Shows the loading window. It fills the variant list, enables the main
    // window and focuses the surname when it is done.
    virtual void startLoading() = 0;
    // automatic: the check at start-up (as often as the settings say).
    virtual void checkUpdates(bool automatic) = 0;
    // Whether the next start-up checks for updates on its own.
    virtual bool autoUpdateCheck() const = 0;
    virtual void showNetDialog() = 0;
};
