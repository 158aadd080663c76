// The floor of the memory bench: a bare Qt app with a window of the main
// window's size that lists the audio devices, opens a QMediaPlayer with a
// QAudioOutput and plays the melody for the given seconds; then prints its
// peak resident memory (VmHWM, kB).
//   bench_bare_media MELODY.mp3 [seconds=5]
#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWidget w;
    w.setFixedSize(819, 547);
    w.show();
    int devices = 0;
    for (const QAudioDevice &d : QMediaDevices::audioInputs())
        devices += d.description().isEmpty() ? 0 : 1;
    for (const QAudioDevice &d : QMediaDevices::audioOutputs())
        devices += d.description().isEmpty() ? 0 : 1;
    QMediaPlayer player;
    QAudioOutput out;
    player.setAudioOutput(&out);
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    player.play();
    const int seconds = argc > 2 ? atoi(argv[2]) : 5;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        QFile f(QStringLiteral("/proc/self/status"));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                std::printf("VmHWM %s\n", line.mid(6).trimmed().split(' ').value(0).constData());
        std::printf("devices %d playing %d\n", devices, player.playbackState() == QMediaPlayer::PlayingState);
        app.quit();
    });
    return app.exec();
}
