#pragma once
// Variant viewer TForm8: the whole content of one variant on four tabs.
// Shown modeless with the variant name as its caption; every showing loads
// the variant afresh through LoadVariant with the scratch folder
// tmp + "ViewEGE/", which is gone again after the load.

#include <QDialog>
#include <QImage>
#include <QString>
#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTimer;
struct VariantContent;

class TForm8 : public QDialog {
    Q_OBJECT
public:
    // dataDir: the data folder (with trailing "/"); tmpDir: the private
    // temporary folder of this run.
    TForm8(const QString &dataDir, const QString &tmpDir, QWidget *parent = nullptr);
    ~TForm8() override;

    // Shows the read-error box; tests replace it to capture the text.
    using ErrorBox = std::function<void(QWidget *parent, const QString &caption, const QString &text)>;
    void setErrorBox(ErrorBox box);

    // Caption "Ошибка чтения варианта".
    static QString readErrorCaption();

    QString scratchDir() const; // tmp + "ViewEGE/"

    // Controls (objectNames equal the member names).
    QTabWidget *PageControl1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr; // task 1 wording
    QPlainTextEdit *Memo2 = nullptr; // reading text
    QPlainTextEdit *Memo3 = nullptr; // task 2 wording
    QPlainTextEdit *Memo4 = nullptr; // task 3 wording
    QPlainTextEdit *Memo5 = nullptr; // task 4 wording
    std::array<QLineEdit *, 5> Task2Edits{}; // Edit1..Edit5
    std::array<QLineEdit *, 5> Task3Edits{}; // Edit6..Edit10
    std::array<QLineEdit *, 5> Task4Edits{}; // Edit11..Edit15
    std::array<QLabel *, 6> Images{};        // Image1..Image6 by picture number
    QTimer *Timer1 = nullptr;

public slots:
    void FormShow();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override; // lets the pictures go

private:
    void showContent(const VariantContent &content);
    void rescaleImages();

    QString m_dir;
    QString m_tmp;
    QString FileName;
    ErrorBox m_errorBox;
    std::array<QImage, 6> m_pictures;
};
