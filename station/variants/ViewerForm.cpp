#include "ViewerForm.h"

#include "ExamProfile.h"
#include "IniFile.h"
#include "PackStore.h"
#include "PathRules.h"
#include "VariantFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QPlainTextEdit *makeTextPane(const QString &name, QWidget *parent)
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
    // Needed even though the dialog has a fixed size: the layout gives a page its real geometry
    // after the picture may already be set, for example when a tab is first opened.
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
        // Before layout, or in a very tight one, the contents rectangle can be empty. The 1x1
        // floor keeps the scaling target valid.
        const QSize box = contentsRect().size().expandedTo(QSize(1, 1));
        // One side too long is enough to trigger scaling. A 1200x800 picture in a 600x600 box
        // becomes 600x400, while a 300x200 one is shown unchanged.
        const QImage shown = (m_image.width() > box.width() || m_image.height() > box.height())
            ? m_image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : m_image;
        setPixmap(QPixmap::fromImage(shown));
    }

    // The unscaled source. Refitting from the displayed pixmap instead would lose detail with
    // every shrink.
    QImage m_image;
};

// The result is really a FitImage; rescaleImages() relies on that when it casts.
QLabel *makeImage(const QString &name, QWidget *parent)
{
    auto *l = new FitImage(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumSize(1, 1);
    // A label's size hint follows its pixmap. Ignoring the hint leaves the size to the layout, so
    // a large photo cannot push its neighbours aside and a refit cannot trigger another resize.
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

// A read-only field for one line of the variant (a question, a plan point)
// that wraps a long line at word boundaries and asks for the height of the
// wrapped text, up to kMaxLines lines; a longer text scrolls.
class WrapField : public QTextEdit {
public:
    static constexpr int kMaxLines = 4;

    explicit WrapField(QWidget *parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setAcceptRichText(false);
        setTabChangesFocus(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        document()->setDocumentMargin(2);
        // the document is laid out at the field's width, so its height is
        // that of the wrapped text
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
    }

    // Where the first line's text begins, from the field's top.
    int textTop() const { return frameWidth() + int(document()->documentMargin()); }

    QSize sizeHint() const override
    {
        const int text = int(std::ceil(document()->size().height()));
        return {QTextEdit::sizeHint().width(), std::clamp(text, lines(1), lines(kMaxLines)) + chrome()};
    }

    QSize minimumSizeHint() const override
    {
        return {QTextEdit::minimumSizeHint().width(), lines(1) + chrome()};
    }

private:
    int lines(int n) const
    {
        return n * fontMetrics().lineSpacing() + int(std::ceil(2 * document()->documentMargin()));
    }
    int chrome() const { return 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom(); }
};

QLabel *caption(const QString &text, QWidget *parent)
{
    return new QLabel(text, parent);
}

// Five captioned fields Edit<firstField>.. in a group; each caption is its
// field's buddy, which names the field for a screen reader.
QGroupBox *fieldGroup(std::array<QTextEdit *, 5> &fields, std::array<QLabel *, 5> &captions, int firstField,
                      QWidget *parent)
{
    auto *g = new QGroupBox(parent);
    // the list keeps the height of its wrapped lines; the wording and the
    // pictures beside it make room
    g->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(g);
    for (int i = 0; i < 5; ++i) {
        auto *label = caption(QString(), g);
        auto *field = new WrapField(g);
        // the caption stands level with the field's first line
        label->setContentsMargins(0, field->textTop(), 0, 0);
        field->setObjectName(QStringLiteral("Edit%1").arg(firstField + i));
        label->setBuddy(field);
        grid->addWidget(label, i, 0, Qt::AlignTop);
        grid->addWidget(field, i, 1);
        fields[size_t(i)] = field;
        captions[size_t(i)] = label;
    }
    grid->setRowStretch(5, 1);
    return g;
}

// What a format's tabs 2 to 4 show, from its exam profile: the number of
// questions or plan points each task lists and the task 3 and 4 photos.
struct TaskLayout {
    QString title;        // of the group of fields
    QString fieldCaption; // "%1" is the field's number
    int fields = 5;
    int photos = 0;
    bool stacked = false; // the list under the wording, at full width
};

struct FormatLayout {
    TaskLayout task[3]; // tasks 2, 3, 4
};

bool isInterview(const ExamProfile &p, int task)
{
    return std::any_of(p.phases.cbegin(), p.phases.cend(), [task](const ExamPhase &ph) {
        return ph.task == task && std::any_of(ph.cues.cbegin(), ph.cues.cend(), [](const ExamCue &c) {
                   return c.variantAudio;
               });
    });
}

bool offersPhotoChoice(const ExamProfile &p, int task)
{
    return std::any_of(p.phases.cbegin(), p.phases.cend(),
                       [task](const ExamPhase &ph) { return ph.task == task && ph.photoChoice; });
}

FormatLayout layoutFor(int format)
{
    const ExamProfile &p = ExamProfileFor(format);
    const QString question = QStringLiteral("Вопрос (фраза) %1:");
    FormatLayout out;
    out.task[0] = {QStringLiteral("Вопросы к заданию"), question, p.task(2).planPoints, 1, false};
    if (isInterview(p, 3))
        out.task[1] = {QStringLiteral("Вопросы интервью"), QStringLiteral("Вопрос %1:"), p.task(3).planPoints,
                       0, true};
    else
        out.task[1] = {QStringLiteral("Вопросы (фразы) к заданию"), question, p.task(3).planPoints,
                       offersPhotoChoice(p, 3) ? 3 : 0, false};
    if (p.id == ExamProfileId::Classic)
        out.task[2] = {QStringLiteral("Вопросы (фразы) к заданию"), question, p.task(4).planPoints, 2, false};
    else
        out.task[2] = {QStringLiteral("План ответа"), QStringLiteral("Пункт плана %1:"), p.task(4).planPoints,
                       2, true};
    return out;
}

} // namespace

VariantViewer::VariantViewer(const QString &dataDir, const QString &tmpDir, QWidget *parent)
    : QDialog(parent), m_dir(WithTrailingSlash(dataDir)), m_tmp(WithTrailingSlash(tmpDir))
{
    setObjectName(QStringLiteral("TForm8"));
    setWindowTitle(QStringLiteral("Просмотр варианта VemloEGE"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(886, 576);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    taskTabs = new QTabWidget(this);
    taskTabs->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(taskTabs);

    const QString wording = QStringLiteral("Текст формулировки задания:");

    // Task 1: wording and the text to read.
    auto *tab1 = new QWidget;
    tab1->setObjectName(QStringLiteral("TabSheet1"));
    {
        auto *v = new QVBoxLayout(tab1);
        task1WordingPane = makeTextPane(QStringLiteral("Memo1"), tab1);
        readingPane = makeTextPane(QStringLiteral("Memo2"), tab1);
        task1WordingPane->setAccessibleName(QStringLiteral("Формулировка задания 1"));
        readingPane->setAccessibleName(QStringLiteral("Текст для чтения"));
        v->addWidget(caption(wording, tab1));
        v->addWidget(task1WordingPane, 1);
        v->addWidget(caption(QStringLiteral("Текст для чтения:"), tab1));
        v->addWidget(readingPane, 3);
    }
    taskTabs->addTab(tab1, QStringLiteral("Задание 1"));

    // Task 2: wording, the questions, the advertisement.
    auto *tab2 = new QWidget;
    tab2->setObjectName(QStringLiteral("TabSheet2"));
    {
        auto *h = new QHBoxLayout(tab2);
        auto *left = new QVBoxLayout;
        task2WordingPane = makeTextPane(QStringLiteral("Memo3"), tab2);
        task2WordingPane->setAccessibleName(QStringLiteral("Формулировка задания 2"));
        left->addWidget(caption(wording, tab2));
        left->addWidget(task2WordingPane, 1);
        m_lists[0].fields = &task2Fields;
        m_lists[0].group = fieldGroup(task2Fields, m_lists[0].captions, 1, tab2);
        left->addWidget(m_lists[0].group);
        h->addLayout(left, 1);
        pictureLabels[0] = makeImage(QStringLiteral("Image1"), tab2);
        pictureLabels[0]->setAccessibleName(QStringLiteral("Изображение к заданию 2"));
        h->addWidget(imageGroup(QStringLiteral("Изображение"), pictureLabels[0], tab2), 1);
    }
    taskTabs->addTab(tab2, QStringLiteral("Задание 2"));

    // Tasks 3 and 4: wording and the list (side by side, or the list under
    // the wording), then the photos in a row.
    auto photoTab = [&](int task, QPlainTextEdit *&pane, std::array<QTextEdit *, 5> &edits, int firstField,
                        size_t firstImage, int photoCount) {
        auto *tab = new QWidget;
        tab->setObjectName(QStringLiteral("TabSheet%1").arg(task));
        auto *v = new QVBoxLayout(tab);
        auto *top = new QBoxLayout(QBoxLayout::LeftToRight);
        auto *left = new QVBoxLayout;
        pane = makeTextPane(QStringLiteral("Memo%1").arg(task + 1), tab);
        pane->setAccessibleName(QStringLiteral("Формулировка задания %1").arg(task));
        left->addWidget(caption(wording, tab));
        left->addWidget(pane, 1);
        top->addLayout(left, 1);
        FieldList &list = m_lists[task - 2];
        list.fields = &edits;
        list.group = fieldGroup(edits, list.captions, firstField, tab);
        top->addWidget(list.group, 1, Qt::AlignTop);
        m_tab[task - 3] = v;
        m_top[task - 3] = top;
        v->addLayout(top, 1);
        auto *photos = new QHBoxLayout;
        for (int i = 0; i < photoCount; ++i) {
            const size_t k = firstImage + size_t(i);
            pictureLabels[k] = makeImage(QStringLiteral("Image%1").arg(k + 1), tab);
            pictureLabels[k]->setAccessibleName(
                QStringLiteral("Фотография %1 к заданию %2").arg(i + 1).arg(task));
            m_photoGroups[k - 1] =
                imageGroup(QStringLiteral("Изображение %1").arg(i + 1), pictureLabels[k], tab);
            photos->addWidget(m_photoGroups[k - 1]);
        }
        v->addLayout(photos, 1);
        taskTabs->addTab(tab, QStringLiteral("Задание %1").arg(task));
    };
    photoTab(3, task3WordingPane, task3Fields, 6, 1, 3);
    photoTab(4, task4WordingPane, task4Fields, 11, 4, 2);
    applyFormatLayout(int(ExamFormat::Classic));

    closeTimer = new QTimer(this);
    closeTimer->setObjectName(QStringLiteral("Timer1"));
    closeTimer->setInterval(100);
    closeTimer->setSingleShot(false);
    connect(closeTimer, &QTimer::timeout, this, &VariantViewer::closeAfterReadError);

    m_errorBox = [](QWidget *parent, const QString &cap, const QString &text) {
        QMessageBox::critical(parent, cap, text, QMessageBox::Ok);
    };
}

VariantViewer::~VariantViewer() = default;

void VariantViewer::setErrorBox(ErrorBox box)
{
    m_errorBox = std::move(box);
}

QString VariantViewer::readErrorCaption()
{
    return QStringLiteral("Ошибка чтения варианта");
}

QString VariantViewer::scratchDir() const
{
    return m_tmp + QStringLiteral("ViewEGE/");
}

void VariantViewer::reloadVariant()
{
    FileName.clear();
    taskTabs->setCurrentIndex(0);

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
        closeTimer->start();
    }
}

void VariantViewer::closeAfterReadError()
{
    closeTimer->stop();
    close();
}

void VariantViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        reloadVariant();
}

void VariantViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
}

void VariantViewer::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A closed viewer keeps no full-size pictures; the next showing loads
    // the variant afresh anyway.
    if (!event->spontaneous()) {
        m_pictures.fill(QImage());
        rescaleImages();
    }
}

void VariantViewer::applyFormatLayout(int format)
{
    const FormatLayout layout = layoutFor(format);
    for (int t = 0; t < 3; ++t) {
        const TaskLayout &task = layout.task[t];
        FieldList &list = m_lists[t];
        list.group->setTitle(task.title);
        for (int i = 0; i < 5; ++i) {
            const bool shown = i < task.fields;
            list.captions[size_t(i)]->setText(task.fieldCaption.arg(i + 1));
            list.captions[size_t(i)]->setVisible(shown);
            (*list.fields)[size_t(i)]->setVisible(shown);
        }
        if (t > 0) {
            // stacked, the wording takes the room the list leaves
            QBoxLayout *top = m_top[t - 1];
            top->setDirection(task.stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
            top->setStretch(1, task.stacked ? 0 : 1);
            // a tab without photos gives their room to the rest
            m_tab[t - 1]->setStretch(1, task.photos > 0 ? 1 : 0);
        }
    }
    // pictures 2..4 are task 3's photos, 5 and 6 task 4's
    for (int i = 0; i < 3; ++i)
        m_photoGroups[size_t(i)]->setVisible(i < layout.task[1].photos);
    for (int i = 0; i < 2; ++i)
        m_photoGroups[size_t(3 + i)]->setVisible(i < layout.task[2].photos);
}

void VariantViewer::showContent(const VariantContent &c)
{
    applyFormatLayout(int(c.Format));
    for (QPlainTextEdit *m :
         {task1WordingPane, readingPane, task2WordingPane, task3WordingPane, task4WordingPane})
        m->clear();
    task1WordingPane->setPlainText(c.Task1Text);
    readingPane->setPlainText(c.ReadingText);
    task2WordingPane->setPlainText(c.Task2Text);
    task3WordingPane->setPlainText(c.Task3Text);
    task4WordingPane->setPlainText(c.Task4Text);
    // A format whose task 3 is the interview has no task 3 plan.
    const bool interview = isInterview(ExamProfileFor(int(c.Format)), 3);
    for (size_t i = 0; i < 5; ++i) {
        task2Fields[i]->setPlainText(c.Task2Questions[i]);
        task3Fields[i]->setPlainText(interview ? c.InterviewQuestions[i] : c.Task3Items[i]);
        task4Fields[i]->setPlainText(c.Task4Items[i]);
    }
    // A picture the variant lacks leaves its image empty, not showing the
    // previous variant's photo.
    for (int k = 1; k <= kVariantPictureCount; ++k)
        m_pictures[size_t(k - 1)] = c.picture(k);
    rescaleImages();
}

void VariantViewer::rescaleImages()
{
    for (size_t i = 0; i < pictureLabels.size(); ++i)
        if (pictureLabels[i])
            static_cast<FitImage *>(pictureLabels[i])->setImage(m_pictures[i]);
}
