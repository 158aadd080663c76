#pragma once
// Wait window of the update download (designer name TForm9, objectName
// "Form9"): a small caption-less wait window with one label,
// shown while the update's installer is fetched.

#include <QDialog>

class QLabel;

class UpdateWaitWindow : public QDialog {
    Q_OBJECT
public:
    explicit UpdateWaitWindow(QWidget *parent = nullptr);

    static QString restingCaption(); // "Загрузка варианта. Пожалуйста, подождите..."
    static QString restingLabel();   // "Загрузка пакета: 0"
    void resetTexts();

    QLabel *messageLabel = nullptr; // "Label1"

protected:
    // No caption buttons and no Escape: the update check closes it (done()).
    void reject() override {}
    void closeEvent(QCloseEvent *event) override;
};
