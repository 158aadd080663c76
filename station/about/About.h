#pragma once
// The About dialog (objectName "Form7"): product name and version, the
// maker's web site and the automatic update check setting (VerUpdate in
// setting.ini).

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // settingsFile: DataDir + "setting.ini".
    explicit AboutDialog(const QString &settingsFile, QWidget *parent = nullptr);

    // Controls; the comment gives each one's objectName.
    QLabel *pictureLabel = nullptr;     // Image1
    QLabel *productNameLabel = nullptr; // Label1: "VemloЕГЭ English"
    QLabel *editionLabel = nullptr;     // Label2: "персональный"
    QLabel *versionLabel = nullptr;     // Label3: "Версия 1.2"
    QLabel *makerSiteLink = nullptr;    // Label6: the maker's web site, a link
    QCheckBox *autoUpdateBox = nullptr; // CheckBox1: VerUpdate

    // The maker's site as shown and opened by makerSiteLink.
    static QString MakerSite();

    // Ticks the box as VerUpdate is stored ("True" or missing: ticked);
    // runs on every showing and writes nothing.
    void showStoredAutoUpdate();
    // Writes the box's state to VerUpdate ("True" / "False").
    void storeAutoUpdate();
    // Opens the maker's site (a click on the link).
    void openMakerSite();

protected:
    void showEvent(QShowEvent *ev) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QString m_settingsFile;
    bool m_showingStored = false; // showStoredAutoUpdate is putting the stored value in the box
};
