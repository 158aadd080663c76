// Fontconfig's answers for the start page's faces, worked out ahead: each
// is what fontconfig itself gives, the start page asks for no other face,
// and they are not used once fontconfig's fonts change or they are dropped.
#include "FakeStation.h"
#include "FontMatchesAhead.h"
#include "StationFont.h"

#include <QtTest>

#include <fontconfig/fontconfig.h>

namespace {

// What Qt's font engine asks fontconfig for a face, step by step as Qt does.
struct Asked {
    FcPattern *substituted = nullptr;
    FcPattern *match = nullptr;
    Asked() = default;
    Asked(const Asked &) = delete;
    Asked &operator=(const Asked &) = delete;
    ~Asked()
    {
        for (FcPattern *p : {substituted, match})
            if (p)
                FcPatternDestroy(p);
    }
};

// `beforeMatch` changes the pattern between the substitution and the match.
void AskLikeQt(const FontFaceRequest &face, Asked &out, void (*beforeMatch)(FcPattern *) = nullptr)
{
    FcPattern *p = FcPatternCreate();
    FcValue v;
    v.type = FcTypeString;
    v.u.s = reinterpret_cast<const FcChar8 *>(face.family.constData());
    FcPatternAdd(p, FC_FAMILY, v, FcTrue);
    v.u.s = reinterpret_cast<const FcChar8 *>(face.file.constData());
    FcPatternAdd(p, FC_FILE, v, FcTrue);
    v.type = FcTypeInteger;
    v.u.i = face.index;
    FcPatternAdd(p, FC_INDEX, v, FcTrue);
    FcPatternAddDouble(p, FC_PIXEL_SIZE, face.pixelSize);
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    out.substituted = FcPatternDuplicate(p);
    if (beforeMatch)
        beforeMatch(p);
    FcDefaultSubstitute(p);
    FcResult result;
    out.match = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
}

void Embolden(FcPattern *p)
{
    FcPatternAddBool(p, FC_EMBOLDEN, FcTrue);
}

} // namespace

class TestFontMatches : public QObject
{
    Q_OBJECT
    std::vector<FontFaceRequest> faces;

private slots:
    // before Qt lists its fonts, as the station's start-up does
    void initTestCase()
    {
        FcInit();
        AddWineTahomaToFontconfig(WineTahomaFiles());
        faces = StartPageFontFaces();
        if (faces.empty())
            QSKIP("no Tahoma for fontconfig (fonts-wine)");
        QCOMPARE(faces.size(), size_t(3));
        QApplication::setFont(QFont(StationFontFamily(), 8));
    }

    void answersAreFontconfigs_data()
    {
        QTest::addColumn<int>("face");
        QTest::addColumn<double>("pixelSize"); // 0: the face's own
        QTest::addColumn<bool>("changedBeforeMatch");
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<bool>("matchPrepared");
        QTest::newRow("regular 11 px") << 0 << 0.0 << false << true << true;
        QTest::newRow("regular 21 px") << 1 << 0.0 << false << true << true;
        QTest::newRow("bold 21 px") << 2 << 0.0 << false << true << true;
        QTest::newRow("regular 13 px, not prepared") << 0 << 13.0 << false << false << false;
        QTest::newRow("pattern changed before the match") << 0 << 0.0 << true << true << false;
    }
    void answersAreFontconfigs()
    {
        QFETCH(int, face);
        QFETCH(double, pixelSize);
        QFETCH(bool, changedBeforeMatch);
        QFETCH(bool, prepared);
        QFETCH(bool, matchPrepared);
        FontFaceRequest request = faces.at(face);
        if (pixelSize != 0)
            request.pixelSize = pixelSize;
        void (*change)(FcPattern *) = changedBeforeMatch ? Embolden : nullptr;

        ForgetFontMatchesAhead();
        Asked expected;
        AskLikeQt(request, expected, change);
        QVERIFY(expected.match);

        PrepareFontMatchesAhead(faces);
        const FontMatchesAheadUse before = FontMatchesAheadUsed();
        Asked actual;
        AskLikeQt(request, actual, change);
        const FontMatchesAheadUse after = FontMatchesAheadUsed();
        ForgetFontMatchesAhead();

        QVERIFY(FontPatternsIdentical(actual.substituted, expected.substituted));
        QVERIFY(FontPatternsIdentical(actual.match, expected.match));
        QCOMPARE(after.substitutions - before.substitutions, prepared ? 1 : 0);
        QCOMPARE(after.matches - before.matches, matchPrepared ? 1 : 0);
    }

    // Every face the start page draws with before its window is up was
    // prepared for, so none of them waits for fontconfig.
    void startPageAsksOnlyPreparedFaces()
    {
        FakeStation st;
        PrepareFontMatchesAhead(StartPageFontFaces());
        const FontMatchesAheadUse before = FontMatchesAheadUsed();
        st.form = std::make_unique<TForm1>(st.hooks(), st.prData(), st.tmpDir(), nullptr,
                                           TForm1::PageBuilding::StartPageFirst);
        st.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(st.form.get()));
        const FontMatchesAheadUse after = FontMatchesAheadUsed();
        ForgetFontMatchesAhead();
        QCOMPARE(after.asked - before.asked, int(faces.size()));
        QCOMPARE(after.substitutions - before.substitutions, int(faces.size()));
        QCOMPARE(after.matches - before.matches, int(faces.size()));
    }

    // Last: it adds a font to the process's fontconfig.
    void answersLapseWhenFontsChange()
    {
        PrepareFontMatchesAhead(faces);
        const QByteArray extra = QFile::encodeName(WineTahomaFiles().constFirst());
        QVERIFY(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(extra.constData())));
        const FontMatchesAheadUse before = FontMatchesAheadUsed();
        Asked afterChange;
        AskLikeQt(faces.front(), afterChange);
        const FontMatchesAheadUse after = FontMatchesAheadUsed();
        QCOMPARE(after.substitutions, before.substitutions);
        QCOMPARE(after.matches, before.matches);
        // and they stay dropped
        Asked again;
        AskLikeQt(faces.front(), again);
        QCOMPARE(FontMatchesAheadUsed().asked, after.asked);
        QVERIFY(FontPatternsIdentical(again.match, afterChange.match));
    }
};

QTEST_MAIN(TestFontMatches)
#include "tst_fontmatches.moc"
