#include "services/json/json_post_scan.h"

#include <array>

namespace ql {
namespace {

// Deeper nesting than this is refused rather than followed (the parser of each post has the
// same limit).
constexpr int kMaxDepth = 1000;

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

class Scanner {
  public:
    Scanner(std::string_view text, const std::atomic<bool>* cancel, JsonPostScan& scan)
        : text_(text), cancel_(cancel), scan_(scan) {}

    bool Run() {
        SkipBlank();
        if (At('{')) {
            const uint64_t begin = pos_;
            bool sawList = false;
            if (!Object(Role::Top, 0, sawList))
                return false;
            if (!sawList)
                scan_.posts.push_back({begin, pos_});
        } else if (At('[')) {
            if (!PostList(0))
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

    void SkipBlank() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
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

    static bool IsHex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // A string from its opening quote; raw is what lies between the quotes, escapes undecoded.
    bool String(std::string_view* raw = nullptr) {
        const uint64_t open = pos_++;
        const size_t size = text_.size();
        const char* const data = text_.data();
        while (pos_ < size) {
            // Most of a string is bytes that need no look of their own.
            const char* at = data + pos_;
            const char* const end = data + size;
            while (at < end && !kStringStop[static_cast<unsigned char>(*at)])
                ++at;
            pos_ = static_cast<uint64_t>(at - data);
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
                        if (!IsHex(text_[pos_ + k])) {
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
            return Array(depth);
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

    bool Array(int depth) {
        if (depth >= kMaxDepth)
            return Fail("JSON nested too deeply");
        ++pos_;
        SkipBlank();
        if (At(']')) {
            ++pos_;
            return true;
        }
        for (;;) {
            if (!Value(depth + 1))
                return false;
            SkipBlank();
            if (pos_ >= text_.size())
                return FailAtEnd();
            if (text_[pos_] == ']') {
                ++pos_;
                return true;
            }
            if (text_[pos_] != ',')
                return Fail("Expected a comma or ] in a list");
            ++pos_;
        }
    }

    // A list whose elements may be posts: each element's place is kept.
    bool PostList(int depth) {
        ++pos_;
        SkipBlank();
        if (At(']')) {
            ++pos_;
            return true;
        }
        for (;;) {
            if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
                scan_.cancelled = true;
                return false;
            }
            SkipBlank();
            const uint64_t begin = pos_;
            if (!Value(depth + 1))
                return false;
            scan_.posts.push_back({begin, pos_});
            SkipBlank();
            if (pos_ >= text_.size())
                return FailAtEnd();
            if (text_[pos_] == ']') {
                ++pos_;
                return true;
            }
            if (text_[pos_] != ',')
                return Fail("Expected a comma or ] in a list");
            ++pos_;
        }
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
                if (!PostList(depth + 1))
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
            } else if (!Value(depth + 1)) {
                return false;
            }
            SkipBlank();
            if (pos_ >= text_.size())
                return FailAtEnd();
            if (text_[pos_] == '}') {
                ++pos_;
                return true;
            }
            if (text_[pos_] != ',')
                return Fail("Expected a comma or } in an object");
            ++pos_;
        }
    }

    std::string_view text_;
    const std::atomic<bool>* cancel_;
    JsonPostScan& scan_;
    uint64_t pos_ = 0;
};

} // namespace

JsonPostScan ScanJsonPosts(std::string_view text, const std::atomic<bool>* cancel) {
    JsonPostScan scan;
    scan.ok = Scanner(text, cancel, scan).Run();
    return scan;
}

} // namespace ql
