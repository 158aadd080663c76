#pragma once
// One variant as the exam pages show it, with its pictures still decoding.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;

// The pictures of a loaded variant while they are still being decoded in the
// background. Picture numbers k: 1 = task 2 picture, 2..4 = task 3 photos,
// 5..6 = task 4 photos.
class PendingPictures {
public:
    virtual ~PendingPictures() = default;
    // Calls done once on receiver's thread when the decoding has ended (soon
    // after this call when it already has); never after receiver is gone.
    virtual void whenDone(QObject *receiver, std::function<void()> done) = 0;
    virtual void wait() = 0; // blocks until the decoding has ended
    // After the end: picture k, null when the variant has none.
    virtual QImage picture(int k) = 0;
    // After the end: why a picture could not be decoded; empty when all could.
    virtual QString failure() = 0;
};

// A null picture means "not carried by the variant": the page keeps what it
// showed before.
struct ExamVariant {
    int Format = 1; // exam format the variant trains: 1 up to 2021, 2 from 2022
    QString Task1Text, ReadingText;
    QString Task2Text;
    QStringList Task2Questions; // 5
    QImage Task2Picture;
    QString Task3Text;
    QStringList Task3Items; // 5
    QImage Task3Photos[3];
    QString Task4Text;
    QStringList Task4Items; // 5
    QImage Task4Photos[2];
    // format 2, task 3: the interview's five questions and their recordings
    // (WAV files; an empty one is not carried)
    QStringList InterviewQuestions;
    QList<QByteArray> InterviewAudio;
    // When set, the pictures above are empty and arrive from here; a broken
    // one is reported before the exam's first countdown ends.
    std::shared_ptr<PendingPictures> pendingPictures;
};
