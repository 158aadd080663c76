#pragma once
// The start page: who takes the exam (surname, first name, class), the
// variant to take, and the way on. It shows; the window decides.

#include <QList>
#include <QPair>
#include <QStyle>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class StartPage : public QWidget {
    Q_OBJECT
public:
    StartPage();

    QLineEdit *surnameEdit() const { return m_surname; }
    QLineEdit *firstNameEdit() const { return m_firstName; }
    QLineEdit *classEdit() const { return m_class; }
    QComboBox *variantList() const { return m_variants; }
    QToolButton *viewVariantButton() const { return m_viewVariant; }
    QPushButton *nextButton() const { return m_next; }

    // The tool buttons' icons: the style's icon lookup (icon theme, image
    // plug-ins) would come before the first paint, so they are set later.
    // The buttons keep their size without them.
    void showIcons(const QStyle *style);
    // "Далее >>" enabled with no hint; while disabled it says what is missing.
    void setNextHint(const QString &hint);
    // The exam format of the chosen variant under the list; empty: hidden.
    void showFormat(const QString &text);
    void clearIdentity();

signals:
    void identityChanged(); // any change of the three texts, or a key released in one
    void identityDone();    // Return in the class field
    void variantChanged();
    void netSettingsRequested();
    void viewVariantRequested();
    void helpMenuRequested(); // on mouse-down
    void updateCheckRequested();
    void openRecordsRequested();
    void saveRecordsRequested();
    void nextRequested();

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    QLineEdit *m_surname = nullptr, *m_firstName = nullptr, *m_class = nullptr;
    QComboBox *m_variants = nullptr;
    QToolButton *m_viewVariant = nullptr;
    QLabel *m_format = nullptr;
    QToolButton *m_help = nullptr;
    QPushButton *m_next = nullptr;
    QList<QPair<QToolButton *, QStyle::StandardPixmap>> m_icons;
};
