#include "FontMatchesAhead.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

using SubstituteFn = FcBool (*)(FcConfig *, FcPattern *, FcMatchKind);
using MatchFn = FcPattern *(*)(FcConfig *, FcPattern *, FcResult *);

// fontconfig's own definitions, behind the program's
template <class Fn>
Fn NextDefinition(const char *name)
{
    auto *fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (!fn) {
        std::fprintf(stderr, "fontconfig's %s not found: %s\n", name, dlerror());
        std::abort();
    }
    return fn;
}

SubstituteFn FontconfigSubstitute()
{
    static const SubstituteFn fn = NextDefinition<SubstituteFn>("FcConfigSubstitute");
    return fn;
}

MatchFn FontconfigMatch()
{
    static const MatchFn fn = NextDefinition<MatchFn>("FcFontMatch");
    return fn;
}

// Makes `p` hold what `from` holds. Exact for patterns whose values are
// bound weakly or strongly, which is what a substitution leaves (a
// "same" binding takes its neighbour's as it is added).
void ReplaceContent(FcPattern *p, const FcPattern *from)
{
    for (;;) {
        FcPatternIter it;
        FcPatternIterStart(p, &it);
        if (!FcPatternIterIsValid(p, &it) || !FcPatternDel(p, FcPatternIterGetObject(p, &it)))
            break;
    }
    FcPatternIter it;
    FcPatternIterStart(from, &it);
    if (!FcPatternIterIsValid(from, &it))
        return;
    do {
        const char *object = FcPatternIterGetObject(from, &it);
        for (int id = 0, n = FcPatternIterValueCount(from, &it); id < n; ++id) {
            FcValue v;
            FcValueBinding binding;
            if (FcPatternIterGetValue(from, &it, id, &v, &binding) != FcResultMatch)
                continue;
            if (binding == FcValueBindingWeak)
                FcPatternAddWeak(p, object, v, FcTrue);
            else
                FcPatternAdd(p, object, v, FcTrue);
        }
    } while (FcPatternIterNext(from, &it));
}

struct Answer {
    FcPattern *request = nullptr;     // as Qt builds it
    FcPattern *substituted = nullptr; // FcConfigSubstitute's result
    FcPattern *defaulted = nullptr;   // then FcDefaultSubstitute's: what Qt matches
    FcPattern *match = nullptr;
    FcResult result = FcResultNoMatch;

    void destroy()
    {
        for (FcPattern *p : {request, substituted, defaulted, match})
            if (p)
                FcPatternDestroy(p);
        *this = Answer{};
    }
};

struct Prepared {
    std::mutex mutex;
    std::atomic<bool> armed{false};
    std::vector<Answer> answers;
    FcConfig *config = nullptr; // current when they were worked out
    int applicationFonts = 0;
    FontMatchesAheadUse use;
};

Prepared &State()
{
    static Prepared *state = new Prepared; // asked until the process ends
    return *state;
}

int ApplicationFontCount()
{
    const FcFontSet *set = FcConfigGetFonts(nullptr, FcSetApplication);
    return set ? set->nfont : 0;
}

// under the mutex
void DropAnswers(Prepared &s)
{
    for (Answer &a : s.answers)
        a.destroy();
    s.answers.clear();
    s.armed.store(false, std::memory_order_release);
}

// under the mutex: the answer whose `field` is exactly `p`, while fontconfig
// is as it was when the answers were worked out
const Answer *Find(Prepared &s, FcConfig *config, const FcPattern *p, FcPattern *Answer::*field)
{
    if (s.answers.empty())
        return nullptr;
    FcConfig *current = FcConfigGetCurrent();
    if (current != s.config || ApplicationFontCount() != s.applicationFonts) {
        DropAnswers(s);
        return nullptr;
    }
    if (config && config != current)
        return nullptr; // another configuration's question
    for (const Answer &a : s.answers)
        if (FontPatternsIdentical(p, a.*field))
            return &a;
    return nullptr;
}

} // namespace

// Qt's font engines ask through these; see the header.
extern "C" FcBool FcConfigSubstitute(FcConfig *config, FcPattern *p, FcMatchKind kind)
{
    Prepared &s = State();
    if (p && kind == FcMatchPattern && s.armed.load(std::memory_order_acquire)) {
        std::lock_guard lock(s.mutex);
        ++s.use.asked;
        if (const Answer *a = Find(s, config, p, &Answer::request)) {
            ReplaceContent(p, a->substituted);
            ++s.use.substitutions;
            return FcTrue;
        }
    }
    return FontconfigSubstitute()(config, p, kind);
}

extern "C" FcPattern *FcFontMatch(FcConfig *config, FcPattern *p, FcResult *result)
{
    Prepared &s = State();
    if (p && s.armed.load(std::memory_order_acquire)) {
        std::lock_guard lock(s.mutex);
        if (const Answer *a = Find(s, config, p, &Answer::defaulted)) {
            ++s.use.matches;
            if (result)
                *result = a->result;
            return FcPatternDuplicate(a->match);
        }
    }
    return FontconfigMatch()(config, p, result);
}

bool FontPatternsIdentical(const FcPattern *a, const FcPattern *b)
{
    if (!FcPatternEqual(a, b))
        return false;
    FcPatternIter it;
    FcPatternIterStart(a, &it);
    if (!FcPatternIterIsValid(a, &it))
        return true;
    do {
        const char *object = FcPatternIterGetObject(a, &it);
        for (int id = 0, n = FcPatternIterValueCount(a, &it); id < n; ++id) {
            FcValue va, vb;
            FcValueBinding ba, bb;
            if (FcPatternIterGetValue(a, &it, id, &va, &ba) != FcResultMatch
                || FcPatternGetWithBinding(b, object, id, &vb, &bb) != FcResultMatch || ba != bb)
                return false;
        }
    } while (FcPatternIterNext(a, &it));
    return true;
}

std::vector<FontFaceRequest> StartPageFontFaces()
{
    static const char kFamily[] = "Tahoma";
    std::vector<FontFaceRequest> faces;
    FcPattern *tahoma = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, kFamily, FC_SLANT, FcTypeInteger,
                                       FC_SLANT_ROMAN, nullptr);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, nullptr);
    FcFontSet *found = tahoma && objects ? FcFontList(nullptr, tahoma, objects) : nullptr;
    bool regular = false;
    for (int i = 0; found && i < found->nfont; ++i) {
        FcChar8 *file = nullptr;
        int index = 0, weight = 0;
        if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &file) != FcResultMatch
            || FcPatternGetInteger(found->fonts[i], FC_WEIGHT, 0, &weight) != FcResultMatch)
            continue;
        FcPatternGetInteger(found->fonts[i], FC_INDEX, 0, &index);
        const QByteArray path(reinterpret_cast<const char *>(file));
        if (weight == FC_WEIGHT_REGULAR && !regular) {
            // the application font (8 pt, 11 px at 96 dpi) and the window's title (21 px)
            faces.push_back({kFamily, path, index, 11});
            faces.push_back({kFamily, path, index, 21});
            regular = true;
        } else if (weight == FC_WEIGHT_BOLD) {
            faces.push_back({kFamily, path, index, 21}); // the start page's heading
        }
    }
    if (found)
        FcFontSetDestroy(found);
    if (objects)
        FcObjectSetDestroy(objects);
    if (tahoma)
        FcPatternDestroy(tahoma);
    return faces;
}

void PrepareFontMatchesAhead(const std::vector<FontFaceRequest> &faces)
{
    // the state the answers are worked out from: a font added meanwhile
    // makes them lapse at once
    FcConfig *const config = FcConfigGetCurrent();
    const int applicationFonts = ApplicationFontCount();
    std::vector<Answer> answers;
    for (const FontFaceRequest &face : faces) {
        Answer a;
        a.request = FcPatternCreate();
        FcPatternAddString(a.request, FC_FAMILY, reinterpret_cast<const FcChar8 *>(face.family.constData()));
        if (!face.file.isEmpty()) {
            FcPatternAddString(a.request, FC_FILE, reinterpret_cast<const FcChar8 *>(face.file.constData()));
            FcPatternAddInteger(a.request, FC_INDEX, face.index);
        }
        if (face.pixelSize != 0)
            FcPatternAddDouble(a.request, FC_PIXEL_SIZE, face.pixelSize);
        a.substituted = FcPatternDuplicate(a.request);
        FontconfigSubstitute()(nullptr, a.substituted, FcMatchPattern);
        a.defaulted = FcPatternDuplicate(a.substituted);
        FcDefaultSubstitute(a.defaulted);
        a.match = FontconfigMatch()(nullptr, a.defaulted, &a.result);
        // kept only when the main thread's copy of the substitution is exact
        FcPattern *copy = FcPatternDuplicate(a.request);
        ReplaceContent(copy, a.substituted);
        const bool exact = FontPatternsIdentical(copy, a.substituted);
        FcPatternDestroy(copy);
        if (a.match && exact)
            answers.push_back(a);
        else
            a.destroy();
    }
    Prepared &s = State();
    std::lock_guard lock(s.mutex);
    DropAnswers(s);
    s.answers = std::move(answers);
    s.config = config;
    s.applicationFonts = applicationFonts;
    s.armed.store(!s.answers.empty(), std::memory_order_release);
}

void ForgetFontMatchesAhead()
{
    Prepared &s = State();
    std::lock_guard lock(s.mutex);
    DropAnswers(s);
}

FontMatchesAheadUse FontMatchesAheadUsed()
{
    Prepared &s = State();
    std::lock_guard lock(s.mutex);
    return s.use;
}
