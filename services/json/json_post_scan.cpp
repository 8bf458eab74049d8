#include "services/json/json_post_scan.h"

#include "services/json/json_chars.h"
#include "services/json/json_step_over.h"
#include "services/support/two_parts.h"
#include "services/xml/xml_source.h"

#include <array>
#include <memory>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ql {
namespace {

// The scan's own record while it runs: what it found, and where and why it stopped.
struct JsonPostScan : JsonPostRanges {
    bool ok = false;
    bool cancelled = false;
    std::string fault;   // why the text is not JSON, when not ok
    uint64_t offset = 0; // where the fault is
};

// Deeper nesting than this is refused rather than followed (the parser of each post has the
// same limit).
constexpr int kMaxDepth = 1000;

// A posts list that ends more than this before the text's end was most likely a list inside a
// post: the second thread tries the next likely start.
constexpr uint64_t kTextAfterPosts = uint64_t{1} << 20;

// Where a posts list's element likely begins at or after from: the '{' of "} , {" (blanks
// allowed) followed by the key that the list's first element begins with (firstKey, with its
// quotes). Inside a post, or a string, the same bytes are possible, which is why such a place is
// only a guess until the scan from the start arrives at it.
std::optional<uint64_t> LikelyPostStart(std::string_view text, uint64_t from, std::string_view firstKey) {
    for (size_t comma = text.find(',', from); comma != std::string_view::npos;
         comma = text.find(',', comma + 1)) {
        size_t before = comma;
        while (before > 0 && IsJsonBlank(text[before - 1]))
            --before;
        if (before == 0 || text[before - 1] != '}')
            continue;
        size_t open = comma + 1;
        while (open < text.size() && IsJsonBlank(text[open]))
            ++open;
        if (open >= text.size() || text[open] != '{')
            continue;
        size_t key = open + 1;
        while (key < text.size() && IsJsonBlank(text[key]))
            ++key;
        if (text.substr(key, firstKey.size()) == firstKey)
            return open;
    }
    return std::nullopt;
}

// The key an object's text begins with, with its quotes ("" when it has none, or it holds an
// escape or is long).
std::string_view FirstKey(std::string_view text, uint64_t open) {
    size_t key = open + 1;
    while (key < text.size() && IsJsonBlank(text[key]))
        ++key;
    if (key >= text.size() || text[key] != '"')
        return {};
    const size_t close = text.find_first_of("\"\\", key + 1);
    if (close == std::string_view::npos || text[close] != '"' || close - key > 64)
        return {};
    return text.substr(key, close - key + 1);
}

enum class Role { Top, Response, Other };

// The bytes that end a run of plain string bytes: the quote, the backslash, control characters.
constexpr std::array<bool, 256> MakeStringStops() {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c)
        stops[static_cast<size_t>(c)] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}
constexpr std::array<bool, 256> kStringStop = MakeStringStops();

#if defined(__SSE2__)
// Which of 16 bytes end a run of plain string bytes: quotes, backslashes, control characters.
int StringStops16(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control));
}
#endif

// Finds the next byte of a set (the stops of a table), a mask of 64 bytes at a time where the
// processor allows. The last block's mask is kept: strings full of escapes stop every few bytes,
// and each stop after the first in a block costs a shift, not four loads.
template <const std::array<bool, 256>& kStops, int (*kStops16)(const char*)> class StopFinder {
  public:
    // The first byte of the set from at on (before end); end when none.
    const char* Next(const char* at, const char* end) {
#if defined(__SSE2__)
        for (;;) {
            if (block_ && at >= block_ && at < block_ + 64) {
                const uint64_t left = mask_ & (~uint64_t{0} << static_cast<unsigned>(at - block_));
                if (left != 0)
                    return block_ + __builtin_ctzll(left);
                at = block_ + 64;
            }
            if (end - at < 64)
                break;
            block_ = at;
            mask_ = static_cast<uint64_t>(static_cast<uint16_t>(kStops16(at))) |
                    static_cast<uint64_t>(static_cast<uint16_t>(kStops16(at + 16))) << 16 |
                    static_cast<uint64_t>(static_cast<uint16_t>(kStops16(at + 32))) << 32 |
                    static_cast<uint64_t>(static_cast<uint16_t>(kStops16(at + 48))) << 48;
        }
#endif
        while (at < end && !kStops[static_cast<unsigned char>(*at)])
            ++at;
        return at;
    }

  private:
    const char* block_ = nullptr; // the 64 bytes mask_ tells of (all inside the text)
    uint64_t mask_ = 0;
};

class Scanner {
  public:
    Scanner(std::string_view text, const std::atomic<bool>* cancel, JsonPostScan& scan, bool quick,
            const std::atomic<bool>* stop = nullptr)
        : text_(text), cancel_(cancel), stop_(stop), scan_(scan), quick_(quick) {}

    // The scan of a posts list's elements from at (an element's first byte) to the list's end,
    // at the list's depth: what a second thread does with a list's second half.
    bool PostsFrom(uint64_t at, int depth) {
        pos_ = at;
        return Posts(depth, nullptr);
    }
    uint64_t Position() const { return pos_; }

    bool Run() {
        SkipBlank();
        if (At('{')) {
            const uint64_t begin = pos_;
            bool sawList = false;
            if (!Object(Role::Top, 0, sawList))
                return false;
            if (!sawList)
                scan_.posts.push_back({begin, pos_});
            else if (!CheckStepped())
                return false;
        } else if (At('[')) {
            if (!List(0, true))
                return false;
        } else {
            return Fail(pos_ >= text_.size() ? "The text holds no JSON value" : "The text is not JSON");
        }
        SkipBlank();
        if (pos_ < text_.size())
            return Fail("Text after the end of the JSON value");
        return true;
    }

  private:
    bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    bool Fail(const char* reason) {
        if (scan_.fault.empty()) {
            scan_.fault = reason;
            scan_.offset = pos_;
        }
        return false;
    }
    bool FailAtEnd() {
        pos_ = text_.size();
        return Fail("The JSON text ends too early");
    }

    // After a list's element or an object's member: the closing bracket (closed, and the scan
    // goes on after it) or a comma before the next one; anything else is the fault expected.
    bool AfterMember(char close, const char* expected, bool& closed) {
        SkipBlank();
        if (pos_ >= text_.size())
            return FailAtEnd();
        closed = text_[pos_] == close;
        if (!closed && text_[pos_] != ',')
            return Fail(expected);
        ++pos_;
        return true;
    }

    void SkipBlank() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (!IsJsonBlank(c))
                return;
            ++pos_;
        }
    }

    // Expects c after blanks, and steps over it.
    bool Expect(char c, const char* reason) {
        SkipBlank();
        if (pos_ >= text_.size())
            return FailAtEnd();
        if (text_[pos_] != c)
            return Fail(reason);
        ++pos_;
        return true;
    }

    // A string from its opening quote; raw is what lies between the quotes, escapes undecoded.
    bool String(std::string_view* raw = nullptr) {
        const uint64_t open = pos_++;
        const size_t size = text_.size();
        const char* const data = text_.data();
        while (pos_ < size) {
            // Most of a string is bytes that need no look of their own.
            pos_ = static_cast<uint64_t>(stringStops_.Next(data + pos_, data + size) - data);
            if (pos_ >= size)
                break;
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                if (raw)
                    *raw = text_.substr(open + 1, pos_ - open - 1);
                ++pos_;
                return true;
            }
            if (c == '\\') {
                if (pos_ + 1 >= size)
                    return FailAtEnd();
                const char e = text_[pos_ + 1];
                if (e == 'u') {
                    for (size_t k = 2; k < 6; ++k) {
                        if (pos_ + k >= size)
                            return FailAtEnd();
                        if (!IsHexDigit(text_[pos_ + k])) {
                            pos_ += k;
                            return Fail("A \\u escape without four hexadecimal digits");
                        }
                    }
                    pos_ += 6;
                    continue;
                }
                if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                    e != 't') {
                    ++pos_;
                    return Fail("An escape that JSON does not have");
                }
                pos_ += 2;
                continue;
            }
            if (c < 0x20)
                return Fail("A control character inside a string");
            ++pos_;
        }
        return FailAtEnd();
    }

    bool Digits() {
        const uint64_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        if (pos_ == start)
            return pos_ >= text_.size() ? FailAtEnd() : Fail("A number without digits");
        return true;
    }

    bool Number() {
        if (At('-'))
            ++pos_;
        if (At('0'))
            ++pos_;
        else if (!Digits())
            return false;
        if (At('.')) {
            ++pos_;
            if (!Digits())
                return false;
        }
        if (At('e') || At('E')) {
            ++pos_;
            if (At('+') || At('-'))
                ++pos_;
            if (!Digits())
                return false;
        }
        return true;
    }

    bool Literal(std::string_view word) {
        const std::string_view here = text_.substr(pos_, word.size());
        if (here != word) {
            if (here.size() < word.size() && word.substr(0, here.size()) == here)
                return FailAtEnd();
            return Fail("A word that is not a JSON value");
        }
        pos_ += word.size();
        return true;
    }

    bool Value(int depth) {
        SkipBlank();
        if (pos_ >= text_.size())
            return FailAtEnd();
        bool unused = false;
        switch (text_[pos_]) {
        case '{':
            return Object(Role::Other, depth, unused);
        case '[':
            return List(depth);
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9'))
                return Number();
            return Fail("A character that begins no JSON value");
        }
    }

    // A list; one whose elements may be posts keeps each element's place, and looks at the
    // cancel flag between them.
    bool List(int depth, bool ofPosts = false) {
        if (depth >= kMaxDepth)
            return Fail("JSON nested too deeply");
        ++pos_;
        SkipBlank();
        if (At(']')) {
            ++pos_;
            return true;
        }
        if (ofPosts)
            return PostsInTwoHalves(depth);
        for (;;) {
            if (!Value(depth + 1))
                return false;
            bool closed = false;
            if (!AfterMember(']', "Expected a comma or ] in a list", closed))
                return false;
            if (closed)
                return true;
        }
    }

    // A second thread's scan of a posts list from an element's likely start to the list's end.
    // It counts only when the scan from the start arrives at that very place between two
    // elements (the state there is then the one it started from); otherwise it is stopped and
    // forgotten, and so is a second half that failed: the first scan goes on and finds the fault.
    struct SecondHalf {
        std::atomic<uint64_t> from{0}; // where the scan started; it only moves on
        JsonPostScan scan;
        bool ok = false;
        uint64_t end = 0;
        std::atomic<bool> stop{false}; // the first scan needs it no more
        std::atomic<bool> done{false}; // scan, ok and end are final
    };

    // A posts list's elements, a big list's second half scanned at once on another thread from
    // a likely element start past the middle.
    bool PostsInTwoHalves(int depth) {
        if (!quick_ || !SplitPaysForText(text_.size() - pos_))
            return Posts(depth, nullptr);
        const std::string_view firstKey = FirstKey(text_, pos_);
        if (firstKey.empty())
            return Posts(depth, nullptr);
        const std::optional<uint64_t> from =
            LikelyPostStart(text_, pos_ + (text_.size() - pos_) / 2, firstKey);
        if (!from)
            return Posts(depth, nullptr);
        SecondHalf half;
        half.from = *from;
        bool ok = false;
        (void)RunInTwo(
            true,
            [&] {
                ok = Posts(depth, &half);
                half.stop = true; // whatever the second half still does is of no use now
                return Status();
            },
            [&] {
                ScanSecondHalf(half, depth, firstKey);
                half.done.store(true, std::memory_order_release);
                half.done.notify_one();
                return Status();
            });
        return ok;
    }

    void ScanSecondHalf(SecondHalf& half, int depth, std::string_view firstKey) const {
        for (uint64_t at = half.from;;) {
            half.scan = JsonPostScan();
            Scanner scanner(text_, cancel_, half.scan, true, &half.stop);
            half.ok = scanner.PostsFrom(at, depth);
            half.end = scanner.Position();
            if (!half.ok || text_.size() - half.end <= kTextAfterPosts)
                return;
            const std::optional<uint64_t> next = LikelyPostStart(text_, half.end, firstKey);
            if (!next) {
                half.ok = false;
                return;
            }
            at = *next;
            half.from = at;
        }
    }

    // A posts list's elements from the first (pos_ there) to the list's end; each element's place
    // is kept, and the cancel flag looked at between them. second (may be null) is scanning the
    // list from a later element.
    bool Posts(int depth, SecondHalf* second) {
        for (;;) {
            if ((cancel_ && cancel_->load(std::memory_order_relaxed)) ||
                (stop_ && stop_->load(std::memory_order_relaxed))) {
                scan_.cancelled = true;
                return false;
            }
            SkipBlank();
            const uint64_t begin = pos_;
            if (second && begin >= second->from.load()) {
                if (begin == second->from.load()) {
                    second->done.wait(false, std::memory_order_acquire);
                    if (second->ok && second->from.load() == begin) {
                        scan_.posts.insert(scan_.posts.end(), second->scan.posts.begin(),
                                           second->scan.posts.end());
                        pos_ = second->end;
                        return true;
                    }
                }
                second->stop = true; // the guess was inside a post, or failed: this scan goes on alone
                second = nullptr;
            }
            if (!PostValue(depth + 1))
                return false;
            scan_.posts.push_back({begin, pos_});
            bool closed = false;
            if (!AfterMember(']', "Expected a comma or ] in a list", closed))
                return false;
            if (closed)
                return true;
        }
    }

    // Steps over an object or a list from its opening bracket by its brackets and quotes alone,
    // checking nothing between them. That is sound because nothing stepped over is trusted
    // unchecked: a post's range is parsed, and so checked in full, by the parser of posts, and a
    // post that fails there makes the full scan run (whose fault is the one the user sees); the
    // top object's own objects and lists are checked by CheckStepped, or are part of the top
    // object when it is the post. For a valid value the step's end is the value's own, and a
    // step that cannot go on (a backslash outside strings, too deep, the text ending) fails the
    // quick scan, which is then done in full; so its words are never shown.
    bool Skip(int depth) {
        const Result<uint64_t> end = StepOverJson(text_, pos_, depth, kMaxDepth);
        if (!end)
            return Fail("The quick step over an object or a list stopped");
        pos_ = end.Value();
        return true;
    }

    // A post's value: stepped over in a quick scan when it is an object or a list.
    bool PostValue(int depth) {
        SkipBlank();
        if (quick_ && (At('{') || At('[')))
            return Skip(depth);
        return Value(depth);
    }

    // Checks in full what a quick scan stepped over in the top object when that object turned
    // out to hold a posts list, not to be a post itself.
    bool CheckStepped() {
        const uint64_t end = pos_;
        for (const JsonRange& range : stepped_) {
            pos_ = range.begin;
            if (!Value(1))
                return false;
        }
        pos_ = end;
        return true;
    }

    // An object; at the top and in "response" its posts list and blog are found. sawList tells
    // whether a posts list or a response was found.
    bool Object(Role role, int depth, bool& sawList) {
        if (depth >= kMaxDepth)
            return Fail("JSON nested too deeply");
        ++pos_;
        SkipBlank();
        if (At('}')) {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipBlank();
            if (pos_ >= text_.size())
                return FailAtEnd();
            if (text_[pos_] != '"')
                return Fail("Expected a name in quotes in an object");
            std::string_view key;
            if (!String(&key) || !Expect(':', "Expected a colon after a name in an object"))
                return false;
            SkipBlank();
            const bool listed = role != Role::Other;
            if (listed && (key == "posts" || key == "liked_posts") && At('[')) {
                sawList = true;
                if (!List(depth + 1, true))
                    return false;
            } else if (role == Role::Top && key == "response" && At('{')) {
                sawList = true;
                bool unused = false;
                if (!Object(Role::Response, depth + 1, unused))
                    return false;
            } else if (listed && key == "blog" && At('{')) {
                const uint64_t begin = pos_;
                if (!Value(depth + 1))
                    return false;
                scan_.blog = {begin, pos_};
            } else if (role == Role::Top && quick_ && (At('{') || At('['))) {
                // Part of the post when the top object is one; checked later when it is not.
                const uint64_t begin = pos_;
                if (!Skip(depth + 1))
                    return false;
                stepped_.push_back({begin, pos_});
            } else if (!Value(depth + 1)) {
                return false;
            }
            bool closed = false;
            if (!AfterMember('}', "Expected a comma or } in an object", closed))
                return false;
            if (closed)
                return true;
        }
    }

    std::string_view text_;
    const std::atomic<bool>* cancel_;
    const std::atomic<bool>* stop_; // a second half's own stop (null for the first scan)
    JsonPostScan& scan_;
    const bool quick_;
#if defined(__SSE2__)
    StopFinder<kStringStop, StringStops16> stringStops_;
#else
    StopFinder<kStringStop, nullptr> stringStops_;
#endif
    std::vector<JsonRange> stepped_; // the top object's objects and lists a quick scan stepped over
    uint64_t pos_ = 0;
};

} // namespace

Result<JsonPostRanges> ScanJsonPosts(std::string_view text, const std::atomic<bool>* cancel,
                                     JsonScanDepth depth) {
    JsonPostScan scan;
    const bool quick = depth == JsonScanDepth::Quick;
    scan.ok = Scanner(text, cancel, scan, quick).Run();
    if (quick && !scan.ok && !scan.cancelled) {
        // The fault's place and words are those of the full scan.
        scan = JsonPostScan();
        scan.ok = Scanner(text, cancel, scan, false).Run();
    } else if (quick) {
        scan.postsChecked = false;
    }
    if (scan.cancelled)
        return Error::Cancelled();
    if (!scan.ok) {
        Error fault{std::move(scan.fault)};
        LocateInText(text, static_cast<size_t>(scan.offset), fault.line, fault.column);
        return fault;
    }
    return static_cast<JsonPostRanges&&>(std::move(scan));
}

} // namespace ql
