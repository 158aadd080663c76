#pragma once
// Fontconfig's answers for the faces the first window draws with, worked
// out ahead on the start-up thread.
//
// For every font engine Qt makes it asks fontconfig for the face's
// rendering settings: FcConfigSubstitute() on a pattern of family, file,
// index and pixel size, FcDefaultSubstitute(), FcFontMatch(). The first two
// and the match cost about 0.2 ms an engine on the main thread, three times
// before the first window is up. The program defines both functions itself
// (an executable's definitions come first for every library): once answers
// are prepared, a pattern that is exactly one prepared for gets the prepared
// result, values and bindings alike; anything else goes to fontconfig. Both
// functions give the same result for the same pattern as long as
// fontconfig's configuration and fonts are the same, and the answers are
// only used while they are: the same current configuration, no
// application font added, and only until ForgetFontMatchesAhead().

#include <QByteArray>

#include <vector>

struct FontFaceRequest {
    QByteArray family; // as Qt names the family in its request
    QByteArray file;
    int index = 0;
    double pixelSize = 0;
};

// The faces the start page draws with, as fontconfig has them now: the
// station's Tahoma, regular at the application font's 8 pt (11 px at 96
// dpi) and 21 px, bold at 21 px. None without a Tahoma in fontconfig. Any
// thread, after FcInit().
std::vector<FontFaceRequest> StartPageFontFaces();

// Works out and keeps the answers for `faces` (calling fontconfig itself),
// in place of any kept before. Any thread; Qt's own requests are answered
// from them once this has returned.
void PrepareFontMatchesAhead(const std::vector<FontFaceRequest> &faces);

// Drops the answers: from now on every request goes to fontconfig.
void ForgetFontMatchesAhead();

// For tests: Qt's substitutions asked for while answers were kept, and how
// many substitutions and matches were answered from them.
struct FontMatchesAheadUse {
    int asked = 0;
    int substitutions = 0;
    int matches = 0;
};
FontMatchesAheadUse FontMatchesAheadUsed();

// The same values in the same order, each bound as strongly: what an
// answer must be to stand for fontconfig's.
typedef struct _FcPattern FcPattern;
bool FontPatternsIdentical(const FcPattern *a, const FcPattern *b);
