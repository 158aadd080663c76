// Records into the file given as the argument until it is killed. Prints
// "recording" once the recording runs.
#include "AnswerRecorder.h"
#include "CaptureStream.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    if (!CaptureStream::instance().start(nullptr, true))
        return 1;
    AnswerRecorder rec;
    rec.StartAnswerRecording(QString::fromLocal8Bit(argv[1]));
    std::printf("recording\n");
    std::fflush(stdout);
    return app.exec();
}
