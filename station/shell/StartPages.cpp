// The window's side of the start page and the wizard: identity and variant
// (0), sound (1), melody (2), the six instruction pages (4..9) and the page
// before "Start Test" (10).
#include "MainUi.h"

#include "ExamProfile.h"
#include "IdentityFields.h"
#include "Param.h"
#include "Records.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLineEdit>

using namespace shellui;

// The start page's requests go to the window, which decides.
void MainWindow::buildStartPage()
{
    auto *start = new StartPage;
    ui->startPage = start;
    makePage(PageStart, start);
    connect(start, &StartPage::identityChanged, this, &MainWindow::updateNextRule);
    // the list is filled, and the pack list read, while the window is
    // disabled by the loading window: looked at again when that is done
    connect(start, &StartPage::variantChanged, this, [this] { updateSelectedFormat(); });
    updateNextRule(); // says what is missing from the start
    connect(start, &StartPage::netSettingsRequested, this, &MainWindow::showNetSettings);
    connect(start, &StartPage::viewVariantRequested, this, &MainWindow::viewVariant);
    connect(start, &StartPage::helpMenuRequested, this, &MainWindow::showHelpMenu);
    connect(start, &StartPage::updateCheckRequested, this, &MainWindow::checkUpdates);
    connect(start, &StartPage::openRecordsRequested, this, &MainWindow::openRecords);
    connect(start, &StartPage::saveRecordsRequested, this, &MainWindow::saveRecordsBundle);
    connect(start, &StartPage::nextRequested, this, &MainWindow::goNext);
    connect(start, &StartPage::identityDone, this, [this] { goPage(PageSound); });
}

QLineEdit *MainWindow::surnameEdit() const
{
    return ui->startPage->surnameEdit();
}
QLineEdit *MainWindow::firstNameEdit() const
{
    return ui->startPage->firstNameEdit();
}
QLineEdit *MainWindow::classEdit() const
{
    return ui->startPage->classEdit();
}
QComboBox *MainWindow::variantList() const
{
    return ui->startPage->variantList();
}
QToolButton *MainWindow::viewVariantButton() const
{
    return ui->startPage->viewVariantButton();
}
QPushButton *MainWindow::nextButton() const
{
    return ui->startPage->nextButton();
}

void MainWindow::showNetSettings()
{
    setEnabled(false); // the dialog enables the window again when it closes
    services().content.showNetDialog();
}

void MainWindow::viewVariant()
{
    services().variants.showViewer(variantList()->currentText());
}

void MainWindow::showHelpMenu()
{
    services().help.showHelpMenu(QCursor::pos());
}

void MainWindow::checkUpdates()
{
    services().content.checkUpdates(false);
}

// The wizard's pages of their own class, made in their index order.
QWidget *MainWindow::newPageOf(int index)
{
    if (index == PageSound)
        return ui->soundPage = new SoundPage;
    if (index == PageMusic)
        return ui->melodyPage = new MelodyPage;
    if (index >= PageInstr && index <= PageClosing)
        return ui->instructions[index - PageInstr] =
                   new InstructionPage(index - PageInstr, index, pageCaption(index));
    if (index == PagePreStart)
        return ui->preStart = new PreStartPage;
    if (index == PageFinish)
        return ui->finishPage = new FinishPage;
    return makeTaskPage(index); // the exam's pages come with their content
}

void MainWindow::connectWizardPages()
{
    connect(ui->soundPage, &SoundPage::soundCheckRequested, this, &MainWindow::checkSound);
    connect(ui->soundPage, &SoundPage::nextRequested, this, [this] {
        stopMelodyPreview();
        goPage(PageMusic);
    });
    connect(ui->soundPage, &SoundPage::backRequested, this, [this] {
        goPage(PageStart);
        stopMelodyPreview();
    });
    connect(ui->melodyPage, &MelodyPage::backRequested, this, [this] {
        goPage(PageSound);
        stopMelodyPreview();
    });
    connect(ui->melodyPage, &MelodyPage::nextRequested, this, &MainWindow::chooseMelody);
    // the instruction pages' texts follow the exam format
    for (int p = PageInstr; p <= PageClosing; ++p)
        connect(ui->instructions[p - PageInstr], &InstructionPage::nextRequested, this,
                [this, p] { goPage(p + 1); });
    applyProfileToInstructions(ClassicProfile());
    connect(ui->preStart, &PreStartPage::startRequested, this, &MainWindow::startExam);
}

void MainWindow::checkSound()
{
    services().sound.showSoundCheck();
}

void MainWindow::chooseMelody()
{
    stopMelodyPreview();
    const int choice = services().audio.melodyChoice();
    IniWriteString(settingsFile(), QStringLiteral("options"), QStringLiteral("Music"),
                   QString::number(choice));
    goPage(PageInstr);
}

void MainWindow::applyProfileToInstructions(const ExamProfile &profile)
{
    for (int k = 0; k < InstructionPage::kCount; ++k)
        ui->instructions[k]->showLines(profile.instructionPages.value(k));
}

const ExamProfile &MainWindow::selectedProfile() const
{
    return ExamProfileFor(m_selectedFormat);
}

// The exam format of the variant in the list: shown under the list and on
// the page before "Start Test"; the instruction pages describe its tasks.
void MainWindow::updateSelectedFormat()
{
    buildOtherPages(); // the pre-start and instruction pages follow the choice
    const QString name = variantList()->currentText();
    int format = 0;
    if (!name.isEmpty())
        format = services().variants.variantFormat(name);
    m_selectedFormat = format == 2 ? 2 : 1;
    const ExamProfile &profile = selectedProfile();
    const QString text = name.isEmpty() || format == 0
        ? QString()
        : QStringLiteral("Формат экзамена: %1").arg(profile.name);
    ui->startPage->showFormat(text);
    ui->preStart->showFormat(text);
    if (variantList()->currentIndex() >= 0 && !text.isEmpty())
        variantList()->setItemData(variantList()->currentIndex(), text, Qt::ToolTipRole);
    applyProfileToInstructions(profile);
}

// "Далее >>" is enabled once the three texts are filled (a blank one is not)
// and the list has a variant; while disabled it says what is missing.
void MainWindow::updateNextRule()
{
    ui->startPage->setNextHint(NextButtonHint(surnameEdit()->text(), firstNameEdit()->text(),
                                              classEdit()->text(), variantList()->count()));
}

void MainWindow::goNext()
{
    if (!parts() || !services().sound.soundFailed()) {
        goPage(PageSound);
        return;
    }
    errorBox(QStringLiteral("Ошибка инициализации звуковых устройств"),
             QStringLiteral("Возникла проблема с подключением к устройству ввода или вывода звука. Проверьте "
                            "корректность подключения микрофона и устройства вывода звука, правильность "
                            "установки их драйверов, затем перезапустите эту программу."));
    close();
    emit exitRequested(1);
}

// Before the first exam the records folder is made, so that the file browser
// shows it empty; a folder that cannot be made or shown gets an error box.
void MainWindow::openRecords()
{
    const QString folder = RecordsRoot(m_state.prDataDir());
    const QUrl url = QUrl::fromLocalFile(folder);
    QString why;
    if (!QDir().mkpath(folder))
        why = QStringLiteral("Папку не удалось создать.");
    else if (!m_dialogs->openUrl(url))
        // the desktop found no program for folders (xdg-open and a file manager)
        why = QStringLiteral("Не найдена программа для просмотра папок (файловый менеджер).");
    if (!why.isEmpty())
        errorBox(
            QStringLiteral("Записи ответов"),
            QStringLiteral("Не удалось открыть папку: %1\n%2").arg(QDir::toNativeSeparators(folder), why));
}

void MainWindow::ToggleMelody()
{
    if (!m_state.startTest() || m_music == 0)
        return;
    refreshMusicPlay();
    if (m_state.musicPlay()) {
        services().audio.stopMelody();
        m_state.setMusicPlay(false);
    } else {
        const QString file = m_state.rootDir() + QStringLiteral("Music/%1.mp3").arg(m_music);
        m_state.setMusicPlay(services().audio.startMelody(file));
    }
}

void MainWindow::refreshMusicPlay()
{
    // the playback pages own the shared player: their flag is the truth
    m_state.setMusicPlay(services().audio.musicPlaying());
}

void MainWindow::stopMelodyPreview()
{
    refreshMusicPlay();
    if (!m_state.musicPlay())
        return;
    services().audio.stopPreview();
    m_state.setMusicPlay(false);
}
