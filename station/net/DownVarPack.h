#pragma once
// Download window TForm9: a small caption-less wait window with one label,
// shown while the update's installer is fetched.

#include <QDialog>

class QLabel;

class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);

    static QString restingCaption(); // "Загрузка варианта. Пожалуйста, подождите..."
    static QString restingLabel();   // "Загрузка пакета: 0"
    void resetTexts();

    QLabel *Label1 = nullptr;

protected:
    // No caption buttons and no Escape: the update check closes it (done()).
    void reject() override {}
    void closeEvent(QCloseEvent *event) override;
};
