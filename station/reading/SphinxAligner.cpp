#include "SphinxAligner.h"

#include "ReadingText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <QTextStream>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <QMap>
#include <cmath>
#include <memory>
#include <tuple>

#ifndef VEMLO_SPHINX_MODELDIR
#define VEMLO_SPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace vemlo::reading {

namespace {

// Audio handed to the decoder per call (0.25 s at 16 kHz); cancel and
// progress are checked between calls.
constexpr int kChunkSamples = 4000;


const char *const kAcousticFiles[] = {"mdef", "means", "variances", "transition_matrices"};

bool isAcousticModelDir(const QDir &d)
{
    for (const char *f : kAcousticFiles)
        if (!d.exists(QString::fromLatin1(f)))
            return false;
    return d.exists(QStringLiteral("sendump")) || d.exists(QStringLiteral("mixture_weights"));
}

// The dictionary for an acoustic model folder: a *.dict beside it or in the
// folder above, a "cmudict" one preferred.
QString dictionaryFor(const QDir &hmm)
{
    QDir up = hmm;
    up.cdUp();
    for (const QDir &d : {hmm, up}) {
        const QStringList dicts = d.entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
        QString pick;
        for (const QString &name : dicts) {
            if (name.contains(QLatin1String("cmudict"))) {
                pick = name;
                break;
            }
            if (pick.isEmpty())
                pick = name;
        }
        if (!pick.isEmpty())
            return d.filePath(pick);
    }
    return {};
}

struct DecoderDeleter {
    void operator()(ps_decoder_t *ps) const { ps_free(ps); }
};

// Reads the pronunciations of the wanted spellings from a dictionary file
// ("word PH PH ..." lines; alternates written "word(2) PH ...").
QHash<QString, QStringList> readPronunciations(const QString &path, const QSet<QString> &wanted,
                                               QString *error)
{
    QHash<QString, QStringList> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("Не удалось прочитать словарь произношений «%1»").arg(path);
        return out;
    }
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        const int sp = int(line.indexOf(' '));
        if (sp <= 0)
            continue;
        QByteArray word = line.left(sp);
        const int paren = int(word.indexOf('('));
        if (paren > 0)
            word.truncate(paren);
        const QString w = QString::fromUtf8(word);
        if (!wanted.contains(w))
            continue;
        const QString phones = QString::fromUtf8(line.mid(sp + 1)).simplified();
        if (!phones.isEmpty())
            out[w].append(phones);
    }
    return out;
}

// A trigram language model of the text itself, in ARPA form. Seen n-grams
// keep most of the probability (1 - kDiscount), so the recogniser expects
// the words in the text's order; the rest backs off to the words of the text
// in any order, which lets it follow a reader who leaves words out, goes
// back or repeats.
constexpr double kDiscount = 0.1;

QString textLanguageModel(const QStringList &tokens)
{
    const QString bos = QStringLiteral("<s>"), eos = QStringLiteral("</s>");
    QStringList seq{bos};
    seq += tokens;
    seq << eos;
    QMap<QString, int> c1;
    QMap<QPair<QString, QString>, int> c2;
    QMap<std::tuple<QString, QString, QString>, int> c3;
    for (int i = 0; i < seq.size(); ++i) {
        if (i > 0)
            ++c1[seq[i]];
        if (i + 1 < seq.size())
            ++c2[qMakePair(seq[i], seq[i + 1])];
        if (i + 2 < seq.size())
            ++c3[std::make_tuple(seq[i], seq[i + 1], seq[i + 2])];
    }
    QMap<QString, int> hist1; // bigram history counts
    for (auto it = c2.cbegin(); it != c2.cend(); ++it)
        hist1[it.key().first] += it.value();
    QMap<QPair<QString, QString>, int> hist2;
    for (auto it = c3.cbegin(); it != c3.cend(); ++it)
        hist2[qMakePair(std::get<0>(it.key()), std::get<1>(it.key()))] += it.value();

    int total = 0;
    for (int c : c1)
        total += c;
    auto p1 = [&](const QString &w) { return w == bos ? 0.0 : double(c1.value(w)) / total; };
    auto p2 = [&](const QString &h, const QString &w) {
        return (1.0 - kDiscount) * c2.value(qMakePair(h, w)) / hist1.value(h);
    };
    // Backoff weights: the discounted mass spread over what the lower order
    // gives the words not seen after the history.
    QMap<QString, double> bow1;
    for (auto it = hist1.cbegin(); it != hist1.cend(); ++it) {
        double seenLower = 0.0;
        for (auto jt = c2.lowerBound(qMakePair(it.key(), QString())); jt != c2.cend() && jt.key().first == it.key(); ++jt)
            seenLower += p1(jt.key().second);
        bow1[it.key()] = seenLower < 1.0 ? kDiscount / (1.0 - seenLower) : 1.0;
    }
    QMap<QPair<QString, QString>, double> bow2;
    for (auto it = hist2.cbegin(); it != hist2.cend(); ++it) {
        double seenLower = 0.0;
        for (auto jt = c3.cbegin(); jt != c3.cend(); ++jt)
            if (std::get<0>(jt.key()) == it.key().first && std::get<1>(jt.key()) == it.key().second)
                seenLower += p2(it.key().second, std::get<2>(jt.key()));
        bow2[it.key()] = seenLower < 1.0 ? kDiscount / (1.0 - seenLower) : 1.0;
    }
    auto lg = [](double p) { return QString::number(p > 0 ? std::log10(p) : -99.0, 'f', 6); };

    QString out;
    QTextStream ts(&out);
    ts << "\\data\\\n";
    ts << "ngram 1=" << (c1.size() + 1) << "\n";
    ts << "ngram 2=" << c2.size() << "\n";
    ts << "ngram 3=" << c3.size() << "\n\n";
    ts << "\\1-grams:\n";
    ts << "-99.000000 " << bos << ' ' << lg(bow1.value(bos, 1.0)) << '\n';
    for (auto it = c1.cbegin(); it != c1.cend(); ++it) {
        ts << lg(p1(it.key())) << ' ' << it.key();
        if (bow1.contains(it.key()))
            ts << ' ' << lg(bow1.value(it.key()));
        ts << '\n';
    }
    ts << "\n\\2-grams:\n";
    for (auto it = c2.cbegin(); it != c2.cend(); ++it) {
        ts << lg(p2(it.key().first, it.key().second)) << ' ' << it.key().first << ' ' << it.key().second;
        if (bow2.contains(it.key()))
            ts << ' ' << lg(bow2.value(it.key()));
        ts << '\n';
    }
    ts << "\n\\3-grams:\n";
    for (auto it = c3.cbegin(); it != c3.cend(); ++it) {
        const auto h = qMakePair(std::get<0>(it.key()), std::get<1>(it.key()));
        ts << lg((1.0 - kDiscount) * it.value() / hist2.value(h)) << ' ' << std::get<0>(it.key()) << ' '
           << std::get<1>(it.key()) << ' ' << std::get<2>(it.key()) << '\n';
    }
    ts << "\n\\end\\\n";
    ts.flush();
    return out;
}

} // namespace

SphinxModel findSphinxModel(const QString &root)
{
    SphinxModel m;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return m;
    // Prefer a US-English model when the folder holds several.
    QStringList candidates;
    if (isAcousticModelDir(QDir(root)))
        candidates << root;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (isAcousticModelDir(QDir(dir)))
            candidates << dir;
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const QString &a, const QString &b) {
        const bool ea = QFileInfo(a).fileName() == QLatin1String("en-us");
        const bool eb = QFileInfo(b).fileName() == QLatin1String("en-us");
        return ea && !eb;
    });
    for (const QString &dir : candidates) {
        const QString dict = dictionaryFor(QDir(dir));
        if (!dict.isEmpty()) {
            m.acousticModel = dir;
            m.dictionary = dict;
            return m;
        }
    }
    return m;
}

QStringList sphinxModelRoots()
{
    QStringList roots;
    const QString env = qEnvironmentVariable("VEMLO_SPHINX_MODELDIR");
    if (!env.isEmpty())
        return {env}; // an explicit choice is not second-guessed
    roots << QString::fromUtf8(VEMLO_SPHINX_MODELDIR);
    const QString usual = QStringLiteral("/usr/share/pocketsphinx/model");
    if (!roots.contains(usual))
        roots << usual;
    return roots;
}

SphinxModel findSphinxModel()
{
    for (const QString &root : sphinxModelRoots()) {
        const SphinxModel m = findSphinxModel(root);
        if (m.isValid())
            return m;
    }
    return {};
}

SphinxAligner::SphinxAligner(SphinxModel model)
    : m_model(std::move(model))
{
}

bool SphinxAligner::isAvailable(QString *why) const
{
    if (m_model.isValid())
        return true;
    if (why)
        *why = QStringLiteral("Не найдена модель распознавания английской речи (установите пакет "
                              "pocketsphinx-en-us); искали в: %1")
                   .arg(sphinxModelRoots().join(QStringLiteral(", ")));
    return false;
}

Alignment SphinxAligner::align(const QStringList &words, const QVector<qint16> &samples,
                               const std::atomic_bool *cancel, const Progress &progress)
{
    Alignment result;
    result.words.resize(words.size());
    auto fail = [&result](Alignment::Status status, const QString &why) {
        result.status = status;
        result.message = why;
        result.words.clear();
        return result;
    };
    QString why;
    if (!isAvailable(&why))
        return fail(Alignment::Status::Unavailable, why);

    // Pronunciations of the words of the text, British spellings looked up
    // in their American form.
    QSet<QString> wanted;
    QVector<QStringList> variants(words.size());
    for (int i = 0; i < words.size(); ++i) {
        variants[i] = spellingVariants(words[i]);
        if (words[i].endsWith(QLatin1String("'s")))
            variants[i] << words[i].left(words[i].size() - 2);
        for (const QString &v : variants[i])
            wanted.insert(v);
    }
    QString error;
    const QHash<QString, QStringList> prons = readPronunciations(m_model.dictionary, wanted, &error);
    if (!error.isEmpty())
        return fail(Alignment::Status::Unavailable, error);

    QHash<QString, QStringList> lexicon; // word of the text -> pronunciations
    QStringList tokens;                  // the known words of the text, in order
    QVector<int> tokenIndex;             // their positions in `words`
    for (int i = 0; i < words.size(); ++i) {
        if (!lexicon.contains(words[i])) {
            QStringList list;
            for (const QString &v : variants[i]) {
                const auto it = prons.constFind(v);
                if (it == prons.constEnd())
                    continue;
                // The possessive of a word found only without it: add the "-s".
                const bool possessive = words[i].endsWith(QLatin1String("'s"))
                                        && v == words[i].left(words[i].size() - 2);
                for (const QString &p : *it)
                    list << (possessive ? p + QStringLiteral(" Z") : p);
                break;
            }
            if (list.isEmpty())
                continue;
            lexicon.insert(words[i], list);
        }
        tokens << words[i];
        tokenIndex << i;
    }
    for (int i = 0; i < words.size(); ++i)
        result.words[i].known = lexicon.contains(words[i]);
    if (tokens.isEmpty()) {
        result.status = Alignment::Status::Ok; // nothing to look for
        return result;
    }

    QTemporaryFile dictFile(QDir::tempPath() + QStringLiteral("/vemlo-reading-XXXXXX.dict"));
    QTemporaryFile lmFile(QDir::tempPath() + QStringLiteral("/vemlo-reading-XXXXXX.lm"));
    if (!dictFile.open() || !lmFile.open())
        return fail(Alignment::Status::Failed, QStringLiteral("Не удалось записать временный файл"));
    {
        QTextStream ts(&dictFile);
        for (auto it = lexicon.cbegin(); it != lexicon.cend(); ++it)
            for (int k = 0; k < it->size(); ++k) {
                ts << it.key();
                if (k > 0)
                    ts << '(' << (k + 1) << ')';
                ts << ' ' << it->at(k) << '\n';
            }
    }
    dictFile.close();
    lmFile.write(textLanguageModel(tokens).toUtf8());
    lmFile.close();

    const QByteArray hmm = QFile::encodeName(m_model.acousticModel);
    const QByteArray dict = QFile::encodeName(dictFile.fileName());
    const QByteArray lm = QFile::encodeName(lmFile.fileName());
    // Frames are all kept (no silence removal), so frame numbers are times;
    // dither with a fixed seed keeps digital silence from upsetting the
    // features while the result stays the same from run to run.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                   dict.constData(), "-lm", lm.constData(), "-logfn", "/dev/null",
                                   "-remove_silence", "no", "-dither", "yes", "-seed", "1",
                                   nullptr);
    if (!config)
        return fail(Alignment::Status::Unavailable,
                    QStringLiteral("Распознаватель речи не принял свои настройки"));
    std::unique_ptr<ps_decoder_t, DecoderDeleter> ps(ps_init(config));
    cmd_ln_free_r(config);
    if (!ps)
        return fail(Alignment::Status::Unavailable,
                    QStringLiteral("Не удалось загрузить модель речи из «%1»").arg(m_model.acousticModel));

    if (ps_start_utt(ps.get()) != 0)
        return fail(Alignment::Status::Failed, QStringLiteral("Распознаватель речи не запустился"));
    const qsizetype total = samples.size();
    for (qsizetype at = 0; at < total; at += kChunkSamples) {
        if (cancel && cancel->load()) {
            ps_end_utt(ps.get());
            return fail(Alignment::Status::Cancelled, QStringLiteral("Проверка прервана"));
        }
        const qsizetype len = std::min<qsizetype>(kChunkSamples, total - at);
        if (ps_process_raw(ps.get(), samples.constData() + at, size_t(len), FALSE, FALSE) < 0) {
            ps_end_utt(ps.get());
            return fail(Alignment::Status::Failed,
                        QStringLiteral("Распознаватель речи не смог разобрать запись"));
        }
        if (progress)
            progress(double(at + len) / double(total));
    }
    ps_end_utt(ps.get());

    const int frameRate = int(cmd_ln_int32_r(ps_get_config(ps.get()), "-frate"));
    const int msPerFrame = frameRate > 0 ? 1000 / frameRate : 10;
    QStringList heardWords;
    QVector<QPair<int, int>> heardTimes;
    for (ps_seg_t *seg = ps_seg_iter(ps.get()); seg; seg = ps_seg_next(seg)) {
        QByteArray w(ps_seg_word(seg));
        const int paren = int(w.indexOf('('));
        if (paren > 0)
            w.truncate(paren);
        const QString word = QString::fromUtf8(w);
        if (!lexicon.contains(word))
            continue; // silence, fillers, sentence marks
        int sf = 0, ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        heardWords << word;
        heardTimes << qMakePair(sf * msPerFrame, (ef + 1) * msPerFrame);
    }
    // Which words of the text the recognised ones are: the longest common
    // subsequence, so that words said out of place or twice do not count.
    const QVector<int> match = matchInOrder(tokens, heardWords);
    for (int t = 0; t < tokens.size(); ++t) {
        if (match[t] < 0)
            continue;
        WordTiming &wt = result.words[tokenIndex[t]];
        wt.heard = true;
        wt.startMs = heardTimes[match[t]].first;
        wt.endMs = heardTimes[match[t]].second;
    }
    result.status = Alignment::Status::Ok;
    return result;
}

} // namespace vemlo::reading
