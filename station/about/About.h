#pragma once
// About dialog TForm7: product name and version, the maker's web site and
// the automatic update check setting (VerUpdate in setting.ini).

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;

class TForm7 : public QDialog {
    Q_OBJECT
public:
    // settingsFile: DataDir + "setting.ini".
    explicit TForm7(const QString &settingsFile, QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr; // "VemloЕГЭ English"
    QLabel *Label2 = nullptr; // "персональный"
    QLabel *Label3 = nullptr; // "Версия 1.2"
    QLabel *Label6 = nullptr; // the maker's web site, a link
    QCheckBox *CheckBox1 = nullptr;

    // The maker's site as shown and opened by Label6.
    static QString MakerSite();

    void FormShow();
    void CheckBox1Click();
    void Label6Click();

protected:
    void showEvent(QShowEvent *ev) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QString m_settingsFile;
    bool m_showingStored = false; // FormShow is putting the stored value in the box
};
