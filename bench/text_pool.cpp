/*
 * Builds blog-like text from fixed word lists. Every choice is drawn from the caller's Rng, so the
 * same seed and the same calls give the same text; adding, dropping or reordering a draw, or
 * resizing a list, can change everything after it. Captions are put together from sentences and
 * user names, sentences from single words, while slugs and user names take words from the plain
 * list only.
 */
#include "bench/text_pool.h"

namespace qlbench {
namespace {

// These stay lower-case ASCII: user names put them into a link's host unescaped. A word listed
// twice, as window is, comes up twice as often.
constexpr std::string_view kWords[] = {
    "the",      "a",      "of",     "and",    "in",       "light",    "morning",   "evening", "quiet",
    "old",      "new",    "little", "window", "street",   "river",    "house",     "garden",  "rain",
    "snow",     "sun",    "cloud",  "shadow", "color",    "blue",     "green",     "red",     "golden",
    "cat",      "dog",    "bird",   "forest", "mountain", "lake",     "sea",       "beach",   "city",
    "night",    "day",    "walk",   "coffee", "book",     "music",    "film",      "camera",  "photo",
    "from",     "with",   "my",     "our",    "your",     "last",     "first",     "always",  "never",
    "dream",    "home",   "road",   "trip",   "summer",   "winter",   "spring",    "flowers", "leaves",
    "tree",     "sky",    "stars",  "moon",   "bridge",   "station",  "train",     "window",  "wall",
    "painted",  "found",  "taken",  "near",   "under",    "over",     "beautiful", "lovely",  "strange",
    "favorite", "sleepy", "tiny",   "huge",   "vintage",  "portrait", "still",     "life",    "study",
};

// Words outside ASCII, so searches and case folding meet real UTF-8 (and upper case too).
constexpr std::string_view kForeignWords[] = {
    "кошка",  "осень",   "Москва", "ПРИВЕТ", "улица",  "café",    "naïve", "crème",    "brûlée",
    "Zürich", "façade",  "piñata", "São",    "Ελλάδα", "θάλασσα", "東京",  "さくら",   "Kraków",
    "Ærø",    "smörgås", "ÉTÉ",    "Łódź",   "mañana", "Straße",  "Ñandú", "İstanbul",
};

constexpr std::string_view kTags[] = {
    "cats",         "photography", "art",          "nature", "travel", "black and white",
    "vintage",      "landscape",   "portrait",     "film",   "35mm",   "street",
    "architecture", "design",      "illustration", "sky",    "sea",    "city",
    "night",        "flowers",     "winter",       "summer", "spring", "fashion",
    "music",        "books",       "coffee",       "dogs",   "birds",  "travel photography",
    "my photos",    "reblog",      "inspiration",  "kawaii", "anime",  "кошки",
    "фото",         "café",        "été",          "東京",   "Ελλάδα", "Łódź",
};

void AppendWord(Rng& rng, std::string& out) {
    if (rng.PerMille(30))
        out += rng.Pick(kForeignWords);
    else
        out += rng.Pick(kWords);
}

} // namespace

void AppendSentence(Rng& rng, std::string& out, uint32_t minWords, uint32_t maxWords) {
    // Both bounds can come up, so 3 and 12 give 3 to 12 words. minWords must not exceed maxWords,
    // or the unsigned subtraction in Between wraps.
    uint32_t count = rng.Between(minWords, maxWords);
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out += ' ';
        size_t start = out.size();
        AppendWord(rng, out);
        // Only a first letter from a to z is raised. The first byte of a word such as кошка lies
        // outside that range, so multi-byte characters stay whole.
        if (i == 0 && out[start] >= 'a' && out[start] <= 'z')
            out[start] = static_cast<char>(out[start] - 'a' + 'A');
    }
    out += rng.PerMille(150) ? "!" : ".";
}

void AppendCaption(Rng& rng, std::string& out) {
    uint32_t paragraphs = rng.PerMille(300) ? rng.Between(2, 4) : 1;
    // A value equal to paragraphs means no search word, since p never gets that far: with 3
    // paragraphs the draw gives 0, 1 or 2, and 3 matches none.
    uint32_t searchParagraph = rng.PerMille(50) ? rng.Below(paragraphs) : paragraphs;
    for (uint32_t p = 0; p < paragraphs; ++p) {
        out += "<p>";
        if (rng.PerMille(120)) {
            out += "<b>";
            AppendSentence(rng, out, 1, 3);
            out += "</b> ";
        }
        AppendSentence(rng, out, 3, 12);
        if (p == searchParagraph) {
            // The forms differ in case, so a search has to ignore case to find them all.
            static constexpr std::string_view kForms[] = {" In autumn.", " Autumn again!", " AUTUMN colors.",
                                                          " Late autumn light."};
            out += rng.Pick(kForms);
        }
        if (rng.PerMille(100)) {
            out += " (via <a href=\"http://";
            AppendUserName(rng, out);
            out += ".tumblr.com/\">";
            AppendUserName(rng, out);
            out += "</a>)";
        }
        out += "</p>";
        if (p + 1 < paragraphs)
            out += '\n';
    }
}

std::string_view RandomTag(Rng& rng) {
    return rng.Pick(kTags);
}

void AppendSlug(Rng& rng, std::string& out) {
    uint32_t count = rng.Between(2, 5);
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out += '-';
        out += rng.Pick(kWords);
    }
}

void AppendUserName(Rng& rng, std::string& out) {
    out += rng.Pick(kWords);
    out += '-';
    out += rng.Pick(kWords);
    // About half the names end in a number from 0 to 99 with no dash before it, as in blue-river7.
    if (rng.PerMille(500))
        out += std::to_string(rng.Below(100));
}

} // namespace qlbench
