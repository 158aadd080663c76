#include "ExamProfile.h"

#include <QtGlobal>

QString FormatMmSs(int seconds)
{
    const int r = qMax(0, seconds);
    return QStringLiteral("%1:%2").arg(r / 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'));
}

int ExamPhase::cueAt(int i) const
{
    int t = leadIn;
    for (int k = 0; k < i && k < cues.size(); ++k)
        t += cues[k].listen + cues[k].answer;
    return t;
}

QList<ExamScreen> ExamPhase::screens() const
{
    QList<ExamScreen> out{screen};
    if (photoScreen != ExamScreen::None)
        out << photoScreen;
    return out;
}

int ExamProfile::totalSeconds() const
{
    int t = 0;
    for (const ExamPhase &p : phases)
        t += countdown + 1 + p.length;
    return t;
}

ExamProfile ExamProfile::fitted(
    const std::function<qint64(const QString &sound, int variantQuestion)> &soundLengthMs) const
{
    ExamProfile out = *this;
    if (!soundLengthMs)
        return out;
    // whole seconds, rounded up, and one more to catch one's breath
    auto seconds = [](qint64 ms) { return int((ms + 999) / 1000) + 1; };
    for (ExamPhase &p : out.phases) {
        if (p.cues.isEmpty())
            continue;
        if (p.fitLeadIn && !p.startPrompt.isEmpty()) {
            const qint64 ms = soundLengthMs(p.startPrompt, 0);
            if (ms >= 0)
                p.leadIn = seconds(ms);
        }
        for (ExamCue &c : p.cues) {
            if (!c.fitListen)
                continue;
            const qint64 ms = soundLengthMs(c.variantAudio ? QString() : c.sound, c.variantAudio ? c.question : 0);
            if (ms >= 0)
                c.listen = seconds(ms);
        }
        p.length = p.cueAt(int(p.cues.size()));
    }
    return out;
}

namespace {

ExamPhase phase(int task, ExamPhase::Kind kind, int length, ExamScreen screen)
{
    ExamPhase p;
    p.task = task;
    p.kind = kind;
    p.length = length;
    p.screen = screen;
    if (kind == ExamPhase::Answer) {
        p.recording = QStringLiteral("Answer%1.wav").arg(task);
        p.countdownPrompt = QStringLiteral("Start speaking.wav");
    }
    return p;
}

const QStringList kClosingPage = {
    QStringLiteral("Важно!"), QStringLiteral("Постарайтесь полностью выполнить поставленные задачи, старайтесь"),
    QStringLiteral("говорить ясно и чётко, не отходить от темы и следовать"),
    QStringLiteral("предложенному плану ответа."),
    QStringLiteral("Так вы сможете набрать наибольшее количество баллов."), QStringLiteral("Желаем успеха!")};

ExamProfile makeClassic()
{
    using P = ExamPhase;
    ExamProfile pr;
    pr.id = ExamProfileId::Classic;
    pr.name = QStringLiteral("ЕГЭ до 2022 года");
    P t1p = phase(1, P::Preparation, 90, ExamScreen::Task1Prep);
    t1p.startPrompt = QStringLiteral("Task1.wav");
    t1p.countdownPrompt = QStringLiteral("Ready to Start.wav");
    t1p.startsMelody = true;
    P t1a = phase(1, P::Answer, 90, ExamScreen::Task1Answer);
    t1a.endAnswer = true;
    P t2p = phase(2, P::Preparation, 90, ExamScreen::Task2Prep);
    t2p.startPrompt = QStringLiteral("Task2.wav");
    // five questions of 20 seconds, the last one 22; each cue sounds as its
    // time begins
    P t2a = phase(2, P::Answer, 102, ExamScreen::Task2Answer);
    for (int q = 1; q <= 5; ++q) {
        ExamCue c;
        c.question = q;
        c.sound = QStringLiteral("question%1.wav").arg(q);
        c.answer = q == 5 ? 22 : 20;
        t2a.cues << c;
    }
    P t3p = phase(3, P::Preparation, 90, ExamScreen::Task3Prep);
    t3p.startPrompt = QStringLiteral("Task3.wav");
    t3p.photoChoice = true;
    t3p.photoScreen = ExamScreen::Task3PrepChosen;
    P t3a = phase(3, P::Answer, 120, ExamScreen::Task3AnswerAllPhotos);
    t3a.photoScreen = ExamScreen::Task3Answer;
    t3a.endAnswer = true;
    P t4p = phase(4, P::Preparation, 90, ExamScreen::Task4Prep);
    t4p.startPrompt = QStringLiteral("Task4.wav");
    P t4a = phase(4, P::Answer, 120, ExamScreen::Task4Answer);
    t4a.endAnswer = true;
    pr.phases = {t1p, t1a, t2p, t2a, t3p, t3a, t4p, t4a};

    const QString prep = QStringLiteral("Preparation 01:30");
    pr.tasks[0] = {QStringLiteral("Task 1"), prep, QStringLiteral("Answer 01:30"), 0, QString()};
    pr.tasks[1] = {QStringLiteral("Task 2"), prep, QStringLiteral("Answer 01:42"), 5,
                   QStringLiteral("You have 20 seconds to ask each question.")};
    pr.tasks[2] = {QStringLiteral("Task 3"), prep, QStringLiteral("Answer 02:00"), 5,
                   QStringLiteral("You have to talk continuosly, starting with \"I've chosen photo number...\".")};
    pr.tasks[3] = {QStringLiteral("Task 4"), prep, QStringLiteral("Answer 02:00"), 5,
                   QStringLiteral("You will speak for not more than 2 minutes (12-15 sentences). "
                                  "You have to talk continuously.")};
    pr.instructionPages = {
        {QStringLiteral("Устная часть КИМ ЕГЭ включает в себя 4 задания."),
         QStringLiteral("Каждое последующее аудиозадание выдаётся после окончания выполнения предыдущего задания."),
         QStringLiteral("Всё время ответа ведётся аудиозапись."),
         QStringLiteral("Общее время ответа, включая время на подготовку - 15 минут.")},
        {QStringLiteral("Задание 1"), QStringLiteral("Чтение вслух небольшого текста научно-популярного характера.")},
        {QStringLiteral("Задание 2"), QStringLiteral("Вам предлагается ознакомиться с рекламным объявлением и задать"),
         QStringLiteral("пять вопросов на основе ключевых слов.")},
        {QStringLiteral("Задание 3"), QStringLiteral("Вам предлагается выбрать одну из трёх фотографий и описать её"),
         QStringLiteral("на основе плана.")},
        {QStringLiteral("Задание 4"), QStringLiteral("Необходимо сравнить две фотографии на основе предложенного плана.")},
        kClosingPage};
    pr.answerFiles = {QStringLiteral("Answer1.wav"), QStringLiteral("Answer2.wav"), QStringLiteral("Answer3.wav"),
                      QStringLiteral("Answer4.wav")};
    return pr;
}

ExamProfile make2022()
{
    using P = ExamPhase;
    ExamProfile pr;
    pr.id = ExamProfileId::Y2022;
    pr.name = QStringLiteral("ЕГЭ с 2022 года");
    P t1p = phase(1, P::Preparation, 90, ExamScreen::Task1Prep);
    t1p.startPrompt = QStringLiteral("Task1-2022.wav");
    t1p.countdownPrompt = QStringLiteral("Ready to Start.wav");
    t1p.startsMelody = true;
    P t1a = phase(1, P::Answer, 90, ExamScreen::Task1Answer);
    t1a.endAnswer = true;
    P t2p = phase(2, P::Preparation, 90, ExamScreen::Task2Prep);
    t2p.startPrompt = QStringLiteral("Task2-2022.wav");
    // four questions: each cue is heard, then 20 seconds to ask
    P t2a = phase(2, P::Answer, 0, ExamScreen::Task2Answer);
    for (int q = 1; q <= 4; ++q) {
        ExamCue c;
        c.question = q;
        c.sound = QStringLiteral("question%1.wav").arg(q);
        c.listen = 2;
        c.answer = 20;
        c.fitListen = true;
        t2a.cues << c;
    }
    t2a.length = t2a.cueAt(4);
    // the interview: no preparation; the task is announced, then each of five
    // questions is played and answered in 40 seconds, all in one recording
    P t3a = phase(3, P::Answer, 0, ExamScreen::Interview);
    t3a.startPrompt = QStringLiteral("Task3-2022.wav");
    t3a.leadIn = 15;
    t3a.fitLeadIn = true;
    for (int q = 1; q <= 5; ++q) {
        ExamCue c;
        c.question = q;
        c.variantAudio = true;
        c.listen = 3;
        c.answer = 40;
        c.fitListen = true;
        t3a.cues << c;
    }
    t3a.length = t3a.cueAt(5);
    P t4p = phase(4, P::Preparation, 150, ExamScreen::Task4Prep);
    t4p.startPrompt = QStringLiteral("Task4-2022.wav");
    P t4a = phase(4, P::Answer, 180, ExamScreen::Task4Answer);
    t4a.endAnswer = true;
    pr.phases = {t1p, t1a, t2p, t2a, t3a, t4p, t4a};

    const QString prep = QStringLiteral("Preparation 01:30");
    pr.tasks[0] = {QStringLiteral("Task 1"), prep, QStringLiteral("Answer 01:30"), 0, QString()};
    pr.tasks[1] = {QStringLiteral("Task 2"), prep, QStringLiteral("Answer 4 × 00:20"), 4,
                   QStringLiteral("You have 20 seconds to ask each question.")};
    pr.tasks[2] = {QStringLiteral("Task 3"), QStringLiteral("No preparation"), QStringLiteral("Answer 5 × 00:40"), 5,
                   QStringLiteral("Listen to each question and answer it. You have 40 seconds for each answer.")};
    pr.tasks[3] = {QStringLiteral("Task 4"), QStringLiteral("Preparation 02:30"), QStringLiteral("Answer 03:00"), 4,
                   QStringLiteral("You will speak for not more than 3 minutes (12-15 sentences). "
                                  "You have to talk continuously.")};
    pr.instructionPages = {
        {QStringLiteral("Устная часть КИМ ЕГЭ включает в себя 4 задания (формат экзамена с 2022 года)."),
         QStringLiteral("Каждое последующее аудиозадание выдаётся после окончания выполнения предыдущего задания."),
         QStringLiteral("Всё время ответа ведётся аудиозапись."),
         QStringLiteral("Общее время ответа, включая время на подготовку - около 17 минут.")},
        {QStringLiteral("Задание 1"), QStringLiteral("Чтение вслух небольшого текста научно-популярного характера."),
         QStringLiteral("Подготовка - 1,5 минуты, чтение - не более 1,5 минуты.")},
        {QStringLiteral("Задание 2"), QStringLiteral("Вам предлагается ознакомиться с рекламным объявлением и задать"),
         QStringLiteral("четыре прямых вопроса на основе ключевых слов."),
         QStringLiteral("Подготовка - 1,5 минуты; на каждый вопрос - 20 секунд после сигнала.")},
        {QStringLiteral("Задание 3"), QStringLiteral("Интервью: вы услышите пять вопросов и ответите на каждый из них."),
         QStringLiteral("Подготовки нет; на каждый ответ - 40 секунд после вопроса.")},
        {QStringLiteral("Задание 4"),
         QStringLiteral("Проект: объясните выбор двух фотографий-иллюстраций, укажите достоинства"),
         QStringLiteral("и недостатки каждой и выскажите своё мнение по плану из четырёх пунктов."),
         QStringLiteral("Подготовка - 2,5 минуты, ответ - не более 3 минут (12-15 предложений).")},
        kClosingPage};
    pr.answerFiles = {QStringLiteral("Answer1.wav"), QStringLiteral("Answer2.wav"), QStringLiteral("Answer3.wav"),
                      QStringLiteral("Answer4.wav")};
    return pr;
}

} // namespace

const ExamProfile &ClassicProfile()
{
    static const ExamProfile p = makeClassic();
    return p;
}

const ExamProfile &Profile2022()
{
    static const ExamProfile p = make2022();
    return p;
}

const ExamProfile &ExamProfileFor(int format)
{
    return format == int(ExamProfileId::Y2022) ? Profile2022() : ClassicProfile();
}
