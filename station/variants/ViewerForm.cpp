#include "ViewerForm.h"

#include "PackStore.h"
#include "Param.h"
#include "VariantFormat.h"

#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QHideEvent>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QPlainTextEdit *makeMemo(const QString &name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(21);
    m->setFont(font);
    return m;
}

// An image that shows its picture centred, scaled down proportionally to
// fit whenever its size changes; never scaled up.
class FitImage : public QLabel {
public:
    using QLabel::QLabel;

    void setImage(const QImage &image)
    {
        m_image = image;
        refit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    void refit()
    {
        if (m_image.isNull()) {
            clear();
            return;
        }
        const QSize box = contentsRect().size().expandedTo(QSize(1, 1));
        const QImage shown = (m_image.width() > box.width() || m_image.height() > box.height())
            ? m_image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : m_image;
        setPixmap(QPixmap::fromImage(shown));
    }

    QImage m_image;
};

QLabel *makeImage(const QString &name, QWidget *parent)
{
    auto *l = new FitImage(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumSize(1, 1);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return l;
}

QGroupBox *imageGroup(const QString &title, QLabel *image, QWidget *parent)
{
    auto *g = new QGroupBox(title, parent);
    auto *lay = new QVBoxLayout(g);
    lay->addWidget(image);
    return g;
}

// "Вопрос (фраза) 1:" .. "Вопрос (фраза) 5:" with their one-line fields.
QGroupBox *questionGroup(const QString &title, std::array<QLineEdit *, 5> &edits, int firstEdit,
                         QWidget *parent)
{
    auto *g = new QGroupBox(title, parent);
    auto *grid = new QGridLayout(g);
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(QStringLiteral("Вопрос (фраза) %1:").arg(i + 1), g);
        auto *edit = new QLineEdit(g);
        edit->setObjectName(QStringLiteral("Edit%1").arg(firstEdit + i));
        edit->setReadOnly(true);
        label->setBuddy(edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
        edits[size_t(i)] = edit;
    }
    return g;
}

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

} // namespace

TForm8::TForm8(const QString &dataDir, const QString &tmpDir, QWidget *parent)
    : QDialog(parent), m_dir(dataDir), m_tmp(tmpDir)
{
    if (!m_dir.isEmpty() && !m_dir.endsWith(u'/'))
        m_dir += u'/';
    if (!m_tmp.isEmpty() && !m_tmp.endsWith(u'/'))
        m_tmp += u'/';
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("Просмотр варианта VemloEGE"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(886, 576);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1);

    const QString wording = QStringLiteral("Текст формулировки задания:");

    // Task 1: wording and the text to read.
    auto *tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    {
        auto *v = new QVBoxLayout(tab1);
        Memo1 = makeMemo(QStringLiteral("Memo1"), tab1);
        Memo2 = makeMemo(QStringLiteral("Memo2"), tab1);
        Memo1->setAccessibleName(QStringLiteral("Формулировка задания 1"));
        Memo2->setAccessibleName(QStringLiteral("Текст для чтения"));
        v->addWidget(caption(wording, tab1));
        v->addWidget(Memo1, 1);
        v->addWidget(caption(QStringLiteral("Текст для чтения:"), tab1));
        v->addWidget(Memo2, 3);
    }
    PageControl1->addTab(tab1, QStringLiteral("Задание 1"));

    // Task 2: wording, five questions, the advertisement.
    auto *tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    {
        auto *h = new QHBoxLayout(tab2);
        auto *left = new QVBoxLayout;
        Memo3 = makeMemo(QStringLiteral("Memo3"), tab2);
        Memo3->setAccessibleName(QStringLiteral("Формулировка задания 2"));
        left->addWidget(caption(wording, tab2));
        left->addWidget(Memo3, 1);
        left->addWidget(questionGroup(QStringLiteral("Вопросы к заданию"), Task2Edits, 1, tab2));
        h->addLayout(left, 1);
        Images[0] = makeImage(QStringLiteral("Image1"), tab2);
        Images[0]->setAccessibleName(QStringLiteral("Изображение к заданию 2"));
        h->addWidget(imageGroup(QStringLiteral("Изображение"), Images[0], tab2), 1);
    }
    PageControl1->addTab(tab2, QStringLiteral("Задание 2"));

    // Tasks 3 and 4: wording, plan, then the photos in a row.
    auto photoTab = [&](int task, QPlainTextEdit *&memo, std::array<QLineEdit *, 5> &edits,
                        int firstEdit, size_t firstImage, int photoCount) {
        auto *tab = new QWidget;
        tab->setObjectName(QStringLiteral("TabSheet%1").arg(task));
        auto *v = new QVBoxLayout(tab);
        auto *top = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        memo = makeMemo(QStringLiteral("Memo%1").arg(task + 1), tab);
        memo->setAccessibleName(QStringLiteral("Формулировка задания %1").arg(task));
        left->addWidget(caption(wording, tab));
        left->addWidget(memo, 1);
        top->addLayout(left, 1);
        top->addWidget(questionGroup(QStringLiteral("Вопросы (фразы) к заданию"), edits, firstEdit, tab), 1);
        v->addLayout(top, 1);
        auto *photos = new QHBoxLayout;
        for (int i = 0; i < photoCount; ++i) {
            const size_t k = firstImage + size_t(i);
            Images[k] = makeImage(QStringLiteral("Image%1").arg(k + 1), tab);
            Images[k]->setAccessibleName(QStringLiteral("Фотография %1 к заданию %2").arg(i + 1).arg(task));
            photos->addWidget(imageGroup(QStringLiteral("Изображение %1").arg(i + 1), Images[k], tab));
        }
        v->addLayout(photos, 1);
        PageControl1->addTab(tab, QStringLiteral("Задание %1").arg(task));
    };
    photoTab(3, Memo4, Task3Edits, 6, 1, 3);
    photoTab(4, Memo5, Task4Edits, 11, 4, 2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, &TForm8::Timer1Timer);

    m_errorBox = [](QWidget *parent, const QString &cap, const QString &text) {
        QMessageBox::critical(parent, cap, text, QMessageBox::Ok);
    };
}

TForm8::~TForm8() = default;

void TForm8::setErrorBox(ErrorBox box)
{
    m_errorBox = std::move(box);
}

QString TForm8::readErrorCaption()
{
    return QStringLiteral("Ошибка чтения варианта");
}

QString TForm8::scratchDir() const
{
    return m_tmp + QStringLiteral("ViewEGE/");
}

void TForm8::FormShow()
{
    FileName.clear();
    PageControl1->setCurrentIndex(0);

    const QString name = windowTitle();
    const QString section = FindVariantSection(name, m_dir);
    const QString rel = IniReadString(PackListPath(m_dir), section, name, QStringLiteral("0"));
    FileName = PackFilePath(m_dir, rel);

    const QString scratch = scratchDir();
    try {
        // LoadVariant makes the scratch folder and removes every file it
        // puts there, whether the load works or not.
        const VariantContent content = LoadVariant(FileName, scratch);
        QDir().rmdir(scratch);
        showContent(content);
    } catch (const VariantError &e) {
        QDir().rmdir(scratch);
        m_errorBox(this, readErrorCaption(),
                   QStringLiteral("Вариант «%1» не удаётся прочитать.\n%2").arg(name, e.userMessage()));
        Timer1->start();
    }
}

void TForm8::Timer1Timer()
{
    Timer1->stop();
    close();
}

void TForm8::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm8::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}

void TForm8::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A closed viewer keeps no full-size pictures; the next showing loads
    // the variant afresh anyway.
    if (!event->spontaneous()) {
        m_pictures.fill(QImage());
        rescaleImages();
    }
}

void TForm8::showContent(const VariantContent &c)
{
    for (QPlainTextEdit *m : {Memo1, Memo2, Memo3, Memo4, Memo5})
        m->clear();
    Memo1->setPlainText(c.Task1Text);
    Memo2->setPlainText(c.ReadingText);
    Memo3->setPlainText(c.Task2Text);
    Memo4->setPlainText(c.Task3Text);
    Memo5->setPlainText(c.Task4Text);
    for (int i = 0; i < 5; ++i) {
        Task2Edits[size_t(i)]->setText(c.Task2Questions[size_t(i)]);
        // A 2022 variant has no task 3 plan; its task 3 is the interview.
        Task3Edits[size_t(i)]->setText(c.Format == ExamFormat::Y2022 ? c.InterviewQuestions[size_t(i)]
                                                                     : c.Task3Items[size_t(i)]);
        Task4Edits[size_t(i)]->setText(c.Task4Items[size_t(i)]);
        for (QLineEdit *e : {Task2Edits[size_t(i)], Task3Edits[size_t(i)], Task4Edits[size_t(i)]})
            e->setCursorPosition(0);
    }
    // A picture the variant lacks leaves its image empty, not showing the
    // previous variant's photo.
    for (int k = 1; k <= kVariantPictureCount; ++k)
        m_pictures[size_t(k - 1)] = c.picture(k);
    rescaleImages();
}

void TForm8::rescaleImages()
{
    for (size_t i = 0; i < Images.size(); ++i)
        if (Images[i])
            static_cast<FitImage *>(Images[i])->setImage(m_pictures[i]);
}
