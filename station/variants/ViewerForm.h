#pragma once
// Variant viewer TForm8: the whole content of one variant on four tabs.
// Shown modeless with the variant name as its caption; every showing loads
// the variant afresh through LoadVariant with the scratch folder
// tmp + "ViewEGE/", which is gone again after the load. The tabs take the
// layout of the variant's exam format: how many questions, plan points and
// photos each task has follows that format's exam profile.

#include <QDialog>
#include <QImage>
#include <QString>
#include <array>
#include <functional>

class QBoxLayout;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class QTimer;
class QWidget;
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
    // Read-only fields that wrap long lines and grow to show them whole.
    std::array<QTextEdit *, 5> Task2Edits{}; // Edit1..Edit5
    std::array<QTextEdit *, 5> Task3Edits{}; // Edit6..Edit10: plan, or the interview questions
    std::array<QTextEdit *, 5> Task4Edits{}; // Edit11..Edit15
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
    // The fields of one task's list: the group, its captions and fields.
    struct FieldList {
        QGroupBox *group = nullptr;
        std::array<QLabel *, 5> captions{};
        std::array<QTextEdit *, 5> *fields = nullptr;
    };

    void showContent(const VariantContent &content);
    void applyFormatLayout(int format);
    void rescaleImages();

    FieldList m_lists[3];                     // tasks 2, 3, 4
    QBoxLayout *m_tab[2] = {};                // tasks 3, 4: the tab's layout, photos under the rest
    QBoxLayout *m_top[2] = {};                // tasks 3, 4: wording beside or above the list
    std::array<QWidget *, 5> m_photoGroups{}; // groups of pictures 2..6

    QString m_dir;
    QString m_tmp;
    QString FileName;
    ErrorBox m_errorBox;
    std::array<QImage, 6> m_pictures;
};
