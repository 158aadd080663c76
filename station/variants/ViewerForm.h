#pragma once
// The variant viewer (objectName "TForm8"): the whole content of one variant on four tabs.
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

class VariantViewer : public QDialog {
    Q_OBJECT
public:
    // dataDir: the data folder (with trailing "/"); tmpDir: the private
    // temporary folder of this run.
    VariantViewer(const QString &dataDir, const QString &tmpDir, QWidget *parent = nullptr);
    ~VariantViewer() override;

    // Shows the read-error box; tests replace it to capture the text.
    using ErrorBox = std::function<void(QWidget *parent, const QString &caption, const QString &text)>;
    void setErrorBox(ErrorBox box);

    // Caption "Ошибка чтения варианта".
    static QString readErrorCaption();

    QString scratchDir() const; // tmp + "ViewEGE/"

    // Controls; the comment gives each one's objectName.
    QTabWidget *taskTabs = nullptr;             // PageControl1: a tab per task
    QPlainTextEdit *task1WordingPane = nullptr; // Memo1
    QPlainTextEdit *readingPane = nullptr;      // Memo2: the text to read aloud
    QPlainTextEdit *task2WordingPane = nullptr; // Memo3
    QPlainTextEdit *task3WordingPane = nullptr; // Memo4
    QPlainTextEdit *task4WordingPane = nullptr; // Memo5
    // Read-only fields that wrap long lines and grow to show them whole.
    std::array<QTextEdit *, 5> task2Fields{}; // Edit1..Edit5: the questions
    std::array<QTextEdit *, 5> task3Fields{}; // Edit6..Edit10: plan, or the interview questions
    std::array<QTextEdit *, 5> task4Fields{}; // Edit11..Edit15
    std::array<QLabel *, 6> pictureLabels{};  // Image1..Image6 by picture number
    // Closes the window shortly after a read error's box (Timer1).
    QTimer *closeTimer = nullptr;

public slots:
    // Loads the variant named by the window's caption and shows it; a
    // variant that cannot be read gets the error box, then the window closes.
    void reloadVariant();
    void closeAfterReadError();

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
