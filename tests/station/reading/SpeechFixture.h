#pragma once
// Speech for the reading tests: espeak-ng reads a text, sox turns it into
// the recorder's format (44100 Hz, 16-bit, mono). Silence can be put
// between pieces.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace speechfixture {

inline bool toolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty();
}

inline bool run(const QString &program, const QStringList &args, QString *error)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
                 + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

// sox with repeatable dither (-R), so the same speech gives the same samples
// on every run.
inline bool sox(QStringList args, QString *error)
{
    args.prepend(QStringLiteral("-R"));
    return run(QStringLiteral("sox"), args, error);
}

// One piece of the recording: text to speak, or seconds of silence.
struct Piece {
    QString text;
    double silenceSeconds = 0;
};

// Writes `pieces` one after the other to `out` in the recorder's format.
inline bool makeSpeech(const QDir &dir, const QString &out, const QList<Piece> &pieces,
                       QString *error)
{
    QStringList parts;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString part = dir.filePath(QStringLiteral("part%1.wav").arg(i));
        if (pieces[i].text.isEmpty()) {
            // espeak-ng speaks at 22050 Hz mono 16-bit; silence to match.
            if (!sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                      QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                      QStringLiteral("1"), part, QStringLiteral("trim"), QStringLiteral("0"),
                      QString::number(pieces[i].silenceSeconds)},
                     error))
                return false;
        } else {
            const QString txt = dir.filePath(QStringLiteral("part%1.txt").arg(i));
            QFile f(txt);
            if (!f.open(QIODevice::WriteOnly)) {
                *error = QStringLiteral("cannot write ") + txt;
                return false;
            }
            f.write(pieces[i].text.toUtf8());
            f.close();
            if (!run(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                      QStringLiteral("140"), QStringLiteral("-f"), txt, QStringLiteral("-w"), part},
                     error))
                return false;
        }
        parts << part;
    }
    QStringList args = parts;
    args << QStringLiteral("-r") << QStringLiteral("44100") << QStringLiteral("-b")
         << QStringLiteral("16") << QStringLiteral("-c") << QStringLiteral("1") << out;
    return sox(args, error);
}

// A made-up signal in the recorder's format: "silence" or a 440 Hz tone.
inline bool makeSignal(const QString &out, const QString &kind, double seconds, QString *error)
{
    QStringList args{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                     QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-c"),
                     QStringLiteral("1"), out};
    if (kind == QLatin1String("tone"))
        args << QStringLiteral("synth") << QString::number(seconds) << QStringLiteral("sine")
             << QStringLiteral("440") << QStringLiteral("vol") << QStringLiteral("0.5");
    else
        args << QStringLiteral("trim") << QStringLiteral("0") << QString::number(seconds);
    return sox(args, error);
}

// The reading text of a sample variant, lines joined with spaces.
inline QString sampleReadingText(int variant)
{
    QFile f(QStringLiteral(VEMLO_TEST_SOURCE_DIR "/tools/sample-content/variants/v%1/reading.txt")
                .arg(variant));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).simplified();
}

// The text split after sentence ends (". ", "? ", "! ").
inline QStringList sentences(const QString &text)
{
    QStringList out;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if ((c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!'))
            && (i + 1 == text.size() || text.at(i + 1) == QLatin1Char(' '))) {
            out << text.mid(start, i + 1 - start).trimmed();
            start = i + 1;
        }
    }
    if (start < text.size() && !text.mid(start).trimmed().isEmpty())
        out << text.mid(start).trimmed();
    return out;
}

} // namespace speechfixture
