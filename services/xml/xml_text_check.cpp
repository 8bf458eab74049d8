#include "services/xml/xml_text_check.h"

#include "services/xml/xml_source.h"
#include "services/xml/xml_tag_grammar.h"

#include "services/support/two_parts.h"

#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <new>
#include <set>
#include <vector>

namespace ql {
namespace {

// How a byte is read in one context of the scan.
enum ByteClass : uint8_t {
    kPlain,     // an allowed ASCII character with no meaning here
    kStop,      // a character this context acts on
    kForbidden, // a control character XML does not allow
    kMultiByte, // the start (or a stray part) of a multi-byte UTF-8 sequence
};

using ByteClasses = std::array<uint8_t, 256>;

constexpr ByteClasses ClassesStoppingAt(std::string_view stops) {
    ByteClasses classes{};
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80)
            classes[b] = kMultiByte;
        else if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
            classes[b] = kForbidden;
        else
            classes[b] = kPlain;
    }
    for (char c : stops)
        classes[static_cast<unsigned char>(c)] = kStop;
    return classes;
}

constexpr ByteClasses kContent = ClassesStoppingAt("<&");
constexpr ByteClasses kDoubleQuoted = ClassesStoppingAt("\"&");
constexpr ByteClasses kSingleQuoted = ClassesStoppingAt("'&");
constexpr ByteClasses kInsideTag = ClassesStoppingAt("\"'>");
constexpr ByteClasses kComment = ClassesStoppingAt("-");
constexpr ByteClasses kCData = ClassesStoppingAt("]");
constexpr ByteClasses kInstruction = ClassesStoppingAt("?");
constexpr ByteClasses kDoctype = ClassesStoppingAt("\"'[]<>%");
constexpr ByteClasses kConditional = ClassesStoppingAt("<]");
constexpr ByteClasses kDoubleQuotedLiteral = ClassesStoppingAt("\"");
constexpr ByteClasses kSingleQuotedLiteral = ClassesStoppingAt("'");

bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Characters of a name as far as the checks need them: ASCII name characters and anything
// beyond ASCII (whose validity the character check has settled).
bool IsNameChar(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.' || b >= 0x80;
}

std::string CodePointText(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// A text's second part is checked as the content of an element this deep: no depth reached in
// a real file comes near it, so the checks that hold only outside the root element (depth 0)
// never apply there, and the depth the part closes down to tells whether it closes the root.
constexpr int64_t kPartDepth = int64_t{1} << 40;

// How often, in bytes of text, a scan looks at the cancel flag.
constexpr size_t kCancelStride = size_t{256} << 10;

// Where a post of a part that started inside an element stands: how deep below the part's start
// (negative after the part closed elements opened before it), and what its parent is.
enum class PostParent : uint8_t { Posts, Other, BeforePart };
struct PostPlace {
    int64_t depthBefore = 0;
    PostParent parent = PostParent::Other;
};

// Where a text stops being well-formed XML, and why.
struct ScanFault {
    size_t offset = 0;  // byte offset into the checked text
    std::string reason; // "Reference to undeclared entity &media;"
};

// What a scan found: whether the text is well-formed (or where and why not), whether the cancel
// flag stopped it, the doubt about its tags, and the posts it saw.
struct ScanOutcome {
    bool wellFormed = true; // false: fault says where and why
    ScanFault fault;
    bool cancelled = false; // the cancel flag was seen; nothing else is known
    bool structureInDoubt = false;
    std::vector<PostRange> posts;
};

// A start tag as the scan read it.
struct StartTagShape {
    bool wellFormed = false;  // in the shape pugixml surely reads as the scan did
    bool selfClosing = false; // "<name .../>"
    std::string_view name;
    std::string_view type; // the raw value of the first "type" attribute, when hasType
    bool hasType = false;
};

class Scanner {
  public:
    // Scans text[from, to); faults are placed from the start of text. postsIn: how many bytes of
    // text the posts it keeps come from (a first part's list takes the second part's posts too);
    // its room is made at once.
    Scanner(std::string_view text, size_t from, size_t to, const std::atomic<bool>* cancel = nullptr,
            size_t postsIn = 0)
        : begin_(text.data()), p_(text.data() + from), end_(text.data() + to), cancel_(cancel),
          nextCancelCheck_(p_ + kCancelStride) {
        // Room for a post per kilobyte or so costs address space only until it is written.
        posts_.reserve(std::max(postsIn, to - from) / 1024);
    }

    // The scan of a part that starts in the content of an element (see kPartDepth).
    static Scanner InsideElement(std::string_view text, size_t from, const std::atomic<bool>* cancel) {
        Scanner part(text, from, text.size(), cancel);
        part.depth_ = kPartDepth;
        part.startDepth_ = kPartDepth;
        part.lowestDepth_ = kPartDepth;
        part.rootSeen_ = true;
        return part;
    }

    // The scan of text[from, textSize) right after the root element's end tag, with what this
    // scan learnt from the document type declaration.
    Scanner AfterRoot(size_t from, size_t textSize) const {
        Scanner rest({begin_, textSize}, from, textSize, cancel_);
        rest.rootSeen_ = true;
        rest.declaredEntities_ = declaredEntities_;
        return rest;
    }

    // What a scan from the start of the text to its end found, its own fault included.
    ScanOutcome Outcome(bool ok, ScanFault fault) {
        ScanOutcome check;
        check.wellFormed = ok;
        check.fault = std::move(fault);
        check.cancelled = cancelled_;
        check.structureInDoubt = StructureInDoubt();
        check.posts = std::move(posts_);
        return check;
    }

    // Whether the tags seen so far, and the end of the text where the scan stopped, might not
    // all be what pugixml accepts.
    bool StructureInDoubt() const { return firstDoubt_ || partialTag_ || depth_ != 0 || !rootSeen_; }

    // Puts together what this scan (the first part, ended inside the root element) and second
    // (the rest from the first part's end, scanned InsideElement up to the root's end tag at
    // afterRoot) and after (the text after the root element) found.
    ScanOutcome JoinedOutcome(Scanner& second, const char* afterRoot, Scanner& after, bool afterOk,
                              ScanFault afterFault) {
        ScanOutcome check = after.Outcome(afterOk, std::move(afterFault));
        check.cancelled = cancelled_ || second.cancelled_ || after.cancelled_;
        check.structureInDoubt = check.structureInDoubt || firstDoubt_ ||
                                 (second.firstDoubt_ && second.firstDoubt_ < afterRoot) ||
                                 !second.ClosesInOrder(open_);
        // Posts still open where the first part ended close in the second.
        const auto depth = static_cast<int64_t>(open_.size());
        for (size_t j = 0; j < open_.size(); ++j)
            if (open_[j].post >= 0)
                if (const char* closed = second.ClosedDownTo(depth - static_cast<int64_t>(j)))
                    posts_[static_cast<size_t>(open_[j].post)].end = Offset(closed);
        check.posts = std::move(posts_);
        // The second part's posts that are posts of the document are kept where they lie, its
        // other lists let go, and only then are they added to the first's: the lists of both
        // parts are never held twice.
        const bool tumblrRoot = rootName_ == "tumblr";
        size_t kept = 0;
        for (size_t k = 0; k < second.posts_.size(); ++k) {
            const PostRange& post = second.posts_[k];
            const PostPlace& place = second.places_[k];
            if (post.begin >= Offset(afterRoot) || depth + place.depthBefore != 2 || !tumblrRoot)
                continue;
            if (place.parent == PostParent::Other ||
                (place.parent == PostParent::BeforePart && open_[1].name != "posts"))
                continue;
            second.posts_[kept++] = post;
        }
        second.posts_.resize(kept);
        std::vector<PostPlace>().swap(second.places_);
        check.posts.insert(check.posts.end(), second.posts_.begin(), second.posts_.end());
        std::vector<PostRange>().swap(second.posts_);
        return check;
    }

    bool Run(ScanFault& fault) {
        bool ok = Document();
        if (!ok)
            TakeFault(fault);
        return ok;
    }

    // Runs on to the end of text from where the scan stopped (inside a part whose end came at
    // a boundary between two pieces of the document).
    bool RunOn(size_t textSize, ScanFault& fault) {
        end_ = begin_ + textSize;
        return Run(fault);
    }

    // Whether the scan ended between two pieces of markup or text, inside the root element: the
    // state in which a part scanned with InsideElement starts.
    bool EndedInsideElement() const { return !partialTag_ && p_ == end_ && depth_ > 0; }
    int64_t Depth() const { return depth_; }
    // Where this part's end tags first closed down to `levels` below the depth it started at
    // (just after that end tag); nullptr when they never did.
    const char* ClosedDownTo(int64_t levels) const {
        return levels >= 1 && static_cast<size_t>(levels) <= closedDown_.size()
                   ? closedDown_[static_cast<size_t>(levels - 1)]
                   : nullptr;
    }
    size_t FaultOffset() const { return static_cast<size_t>(faultAt_ - begin_); }
    bool Cancelled() const { return cancelled_; }

  private:
    struct OpenElement {
        std::string_view name;
        int64_t post = -1; // its index in posts_ when it is a post
    };

    uint64_t Offset(const char* at) const { return static_cast<uint64_t>(at - begin_); }

    // A tag pugixml might read otherwise, or refuse: the scan goes on (its own faults come
    // first), and a parse settles the structure later.
    void Doubt(const char* at) {
        if (!firstDoubt_)
            firstDoubt_ = at;
    }

    // Whether this part's end tags that close elements opened before it (in order) close the
    // elements that the part before left open (innermost last in open).
    bool ClosesInOrder(const std::vector<OpenElement>& open) const {
        size_t count = std::min(inherited_.size(), open.size());
        for (size_t k = 0; k < count; ++k)
            if (!EndTagCloses(inherited_[k], open[open.size() - 1 - k].name))
                return false;
        return true;
    }

    // A start tag from start ('<') to p_ (past its '>'): its shape, the element stack, and
    // whether it is a post.
    void OpenTag(const char* start, bool opens, const StartTagShape& shape) {
        if (!shape.wellFormed || shape.selfClosing == opens)
            Doubt(start);
        if (depth_ == 0)
            rootName_ = shape.name;
        int64_t post = -1;
        if (shape.name == "post") {
            PostParent parent = open_.empty()                  ? PostParent::BeforePart
                                : open_.back().name == "posts" ? PostParent::Posts
                                                               : PostParent::Other;
            const int64_t depthBefore = depth_ - startDepth_;
            const bool known = startDepth_ == 0;
            if (known ? depthBefore == 2 && parent == PostParent::Posts && rootName_ == "tumblr"
                      : parent != PostParent::Other) {
                post = static_cast<int64_t>(posts_.size());
                posts_.push_back({Offset(start), opens ? 0 : Offset(p_),
                                  shape.hasType && AttributeValueIs(shape.type, "photo"),
                                  shape.wellFormed && !shape.hasType});
                if (!known)
                    places_.push_back({depthBefore, parent});
            }
        }
        if (opens)
            open_.push_back({shape.name, post});
    }

    // Passes a name at p_ (pugixml's name bytes), checking the characters beyond ASCII.
    bool SkipName() {
        while (p_ < end_ && IsNameByte(*p_)) {
            if (static_cast<unsigned char>(*p_) < 0x80)
                ++p_;
            else if (!MultiByteCharacter())
                return false;
        }
        return true;
    }

    void SkipBlanks() {
        while (p_ < end_ && IsBlank(*p_))
            ++p_;
    }

    enum class TagReading { Shaped, Unshaped, Fault };

    // Reads a start tag from just after its '<' as pugixml does, checking its characters on the
    // way: its name, then attributes (name, optional blanks, '=', optional blanks, a quoted
    // value) each after at least one blank, then '>' or "/>". Shaped: the whole tag was read, up
    // to and including '>'. Unshaped: p_ stands where the tag left that shape (which pugixml
    // refuses), outside any quoted value, for the plain scan to go on from.
    TagReading ReadShapedStartTag(StartTagShape& shape) {
        const char* name = p_;
        if (p_ == end_ || !IsNameStartByte(*p_))
            return TagReading::Unshaped;
        if (!SkipName())
            return TagReading::Fault;
        shape.name = {name, static_cast<size_t>(p_ - name)};
        for (;;) {
            if (p_ == end_)
                return TagReading::Unshaped;
            if (*p_ == '>') {
                ++p_;
                shape.wellFormed = true;
                return TagReading::Shaped;
            }
            if (*p_ == '/') {
                if (end_ - p_ < 2 || p_[1] != '>')
                    return TagReading::Unshaped;
                p_ += 2;
                shape.wellFormed = shape.selfClosing = true;
                return TagReading::Shaped;
            }
            if (!IsBlank(*p_))
                return TagReading::Unshaped;
            SkipBlanks();
            if (p_ == end_ || !IsNameStartByte(*p_))
                continue;
            const char* attribute = p_;
            if (!SkipName())
                return TagReading::Fault;
            std::string_view attributeName(attribute, static_cast<size_t>(p_ - attribute));
            SkipBlanks();
            if (p_ == end_ || *p_ != '=')
                return TagReading::Unshaped;
            ++p_;
            SkipBlanks();
            if (p_ == end_ || (*p_ != '"' && *p_ != '\''))
                return TagReading::Unshaped;
            const char quote = *p_;
            const char* value = p_ + 1;
            if (!QuotedValue())
                return TagReading::Fault;
            if (p_ == value || p_[-1] != quote || p_ - 1 < value)
                return TagReading::Unshaped; // the text ended inside the value
            if (!shape.hasType && attributeName == "type") {
                shape.type = {value, static_cast<size_t>(p_ - 1 - value)};
                shape.hasType = true;
            }
            if (p_ < end_ && IsNameStartByte(*p_))
                return TagReading::Unshaped;
        }
    }

    // The innermost open element ends at p_ (past its end tag); a post's range ends there.
    void CloseOpenElement() {
        if (open_.back().post >= 0)
            posts_[static_cast<size_t>(open_.back().post)].end = Offset(p_);
        open_.pop_back();
    }

    // An end tag from start ('<') to p_ (past its '>', or where the text ended).
    void CloseTag(const char* start) {
        std::string_view tag(start + 2, static_cast<size_t>(p_ - start - 2));
        if (tag.empty() || tag.back() != '>')
            Doubt(start);
        if (!open_.empty()) {
            if (!EndTagCloses(tag, open_.back().name))
                Doubt(start);
            CloseOpenElement();
        } else if (startDepth_ > 0) {
            inherited_.push_back(tag);
        } else {
            Doubt(start); // nothing is open to close
        }
    }

    bool CancelRequested() {
        nextCancelCheck_ = p_ + kCancelStride;
        if (!cancel_ || !cancel_->load(std::memory_order_relaxed))
            return false;
        cancelled_ = true;
        return true;
    }

    void TakeFault(ScanFault& fault) {
        fault.offset = FaultOffset();
        fault.reason = std::move(reason_);
    }

    bool Fail(const char* at, std::string reason) {
        faultAt_ = at;
        reason_ = std::move(reason);
        return false;
    }

    bool StartsWith(std::string_view prefix) const {
        return static_cast<size_t>(end_ - p_) >= prefix.size() &&
               std::string_view(p_, prefix.size()) == prefix;
    }

    // The character at p_ and its length in bytes; negative for a byte sequence that is not
    // valid UTF-8.
    UChar32 CharacterAt(int32_t& byteLength) const {
        int32_t length = static_cast<int32_t>(std::min<ptrdiff_t>(end_ - p_, 4));
        byteLength = 0;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const uint8_t*>(p_), byteLength, length, c);
        return c;
    }

    // One character beyond ASCII at p_, checked and passed.
    bool MultiByteCharacter() {
        int32_t i = 0;
        UChar32 c = CharacterAt(i);
        if (c < 0)
            return Fail(p_, "Invalid UTF-8 byte sequence");
        if (!IsXmlChar(static_cast<uint32_t>(c)))
            return Fail(p_,
                        "Character " + CodePointText(static_cast<uint32_t>(c)) + " is not allowed in XML");
        p_ += i;
        return true;
    }

    // Passes characters that mean nothing in this context, checking each; stops at the first
    // that does (true) or at the end (true, p_ == end_).
    bool SkipPlain(const ByteClasses& classes) {
        while (p_ < end_) {
            switch (classes[static_cast<unsigned char>(*p_)]) {
            case kPlain:
                ++p_;
                break;
            case kStop:
                return true;
            case kForbidden:
                return Fail(p_, "Character " + CodePointText(static_cast<unsigned char>(*p_)) +
                                    " is not allowed in XML");
            default:
                if (!MultiByteCharacter())
                    return false;
            }
        }
        return true;
    }

    // The same for the contexts that hold most of a file (character data, attribute values),
    // whose only stops are the given characters: sixteen bytes at a time pass when they
    // are all printable ASCII without a stop.
    template <char... Stops> bool SkipPlainFast(const ByteClasses& classes) {
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(0x20);
        while (end_ - p_ >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            // Bytes from 0x80 up compare as negative, so one comparison finds both the control
            // characters and the start of every multi-byte character; the line ends and tabs
            // that XML allows (between most tags of a backup) are taken out again.
            __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
            __m128i special = _mm_andnot_si128(allowed, _mm_cmplt_epi8(bytes, space));
            ((special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Stops)))), ...);
            int mask = _mm_movemask_epi8(special);
            if (mask == 0) {
                p_ += 16;
                continue;
            }
            p_ += __builtin_ctz(static_cast<unsigned>(mask));
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '\t' || c == '\n' || c == '\r') {
                ++p_;
            } else if (classes[c] == kStop) {
                return true;
            } else if (classes[c] == kForbidden) {
                return Fail(p_, "Character " + CodePointText(c) + " is not allowed in XML");
            } else if (!MultiByteCharacter()) {
                return false;
            }
        }
#endif
        return SkipPlain(classes);
    }

    // Passes characters up to and including terminator, checking each.
    bool SkipPast(const ByteClasses& classes, std::string_view terminator, const char* start,
                  const char* what) {
        for (;;) {
            if (!SkipPlain(classes))
                return false;
            if (p_ == end_)
                return Fail(start, std::string("Unterminated ") + what);
            if (StartsWith(terminator)) {
                p_ += terminator.size();
                return true;
            }
            ++p_;
        }
    }

    // A name at p_; it ends before the first character that cannot be part of one, including
    // bytes that are no valid UTF-8 (the caller reports those where they stand).
    std::string_view Name() {
        const char* start = p_;
        while (p_ < end_ && IsNameChar(*p_)) {
            if (static_cast<unsigned char>(*p_) < 0x80) {
                ++p_;
                continue;
            }
            int32_t i = 0;
            UChar32 c = CharacterAt(i);
            if (c < 0 || !IsXmlChar(static_cast<uint32_t>(c)))
                break;
            p_ += i;
        }
        return {start, static_cast<size_t>(p_ - start)};
    }

    // A reference at p_ ('&'), in text or in an attribute value.
    bool Reference() {
        const char* start = p_++;
        if (p_ < end_ && *p_ == '#')
            return CharacterReference(start);
        std::string_view name = Name();
        if (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80)
            return MultiByteCharacter(); // a byte sequence a name cannot hold: it reports itself
        if (name.empty() || p_ == end_ || *p_ != ';')
            return Fail(start, "A '&' that starts no reference (a literal ampersand is written &amp;)");
        ++p_;
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            return true;
        std::string reference(1, '&');
        reference.append(name).append(1, ';');
        if (declaredEntities_.count(std::string(name)))
            return Fail(start, "DTD entities are not supported: " + reference +
                                   " is declared in the document's DTD");
        return Fail(start, "Reference to undeclared entity " + reference);
    }

    bool CharacterReference(const char* start) {
        ++p_; // '#'
        bool hex = p_ < end_ && *p_ == 'x';
        if (hex)
            ++p_;
        uint32_t value = 0;
        const char* digits = p_;
        while (p_ < end_ && *p_ != ';') {
            char c = *p_;
            int digit = c >= '0' && c <= '9'          ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                      : -1;
            if (digit < 0)
                break;
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + static_cast<uint32_t>(digit), 0x110000);
            ++p_;
        }
        if (p_ == digits || p_ == end_ || *p_ != ';')
            return Fail(start, "Malformed character reference");
        ++p_;
        if (!IsXmlChar(value)) {
            std::string reference(start, static_cast<size_t>(p_ - start));
            return Fail(start, "Character reference " + reference + " names a character XML does not allow");
        }
        return true;
    }

    // Character data inside the root element, up to the next markup.
    bool Content() {
        for (;;) {
            if (!SkipPlainFast<'<', '&'>(kContent))
                return false;
            if (p_ == end_ || *p_ == '<')
                return true;
            if (!Reference())
                return false;
        }
    }

    // Outside the root element only blanks may stand between the pieces of markup.
    bool Blanks() {
        while (p_ < end_ && *p_ != '<') {
            if (!IsBlank(*p_))
                return Fail(p_, rootSeen_ ? "Text after the root element" : "Text before the root element");
            ++p_;
        }
        return true;
    }

    bool QuotedValue() {
        char quote = *p_++;
        for (;;) {
            if (!(quote == '"' ? SkipPlainFast<'"', '&'>(kDoubleQuoted)
                               : SkipPlainFast<'\'', '&'>(kSingleQuoted)))
                return false;
            if (p_ == end_ || *p_ == quote) {
                if (p_ < end_)
                    ++p_;
                return true;
            }
            if (!Reference())
                return false;
        }
    }

    // A start tag from its name on: attributes until '>'.
    bool StartTag(const char* start) {
        if (depth_ == 0 && rootSeen_)
            return Fail(start, "A second root element");
        rootSeen_ = true;
        StartTagShape shape;
        switch (ReadShapedStartTag(shape)) {
        case TagReading::Fault:
            return false;
        case TagReading::Shaped:
            OpenTag(start, !shape.selfClosing, shape);
            if (!shape.selfClosing)
                ++depth_;
            return true;
        case TagReading::Unshaped:
            break;
        }
        // A tag of another shape: scanned on to its '>' for its characters; pugixml decides.
        for (;;) {
            if (!SkipPlainFast<'"', '\'', '>'>(kInsideTag))
                return false;
            if (p_ == end_) {
                partialTag_ = true;
                return true; // the parser reports the unclosed tag
            }
            if (*p_ == '>') {
                const bool opens = p_[-1] != '/';
                ++p_;
                // Only the name counts for the element stack: the tag is not well-formed.
                StartTagShape unshaped;
                unshaped.name = LeadingName({start + 1, static_cast<size_t>(p_ - start - 1)});
                OpenTag(start, opens, unshaped);
                if (opens)
                    ++depth_;
                return true;
            }
            if (!QuotedValue())
                return false;
        }
    }

    bool EndTag(const char* start) {
        // The usual end tag names the element open, with '>' right after: it needs no scan.
        const std::string_view open = open_.empty() ? std::string_view() : open_.back().name;
        if (!open.empty() && static_cast<size_t>(end_ - p_) > open.size() + 1 &&
            std::string_view(p_ + 1, open.size()) == open && p_[open.size() + 1] == '>') {
            p_ += open.size() + 2;
            CloseOpenElement();
        } else {
            if (!SkipPlainFast<'"', '\'', '>'>(kInsideTag))
                return false;
            if (p_ < end_)
                ++p_;
            else
                partialTag_ = true;
            CloseTag(start);
        }
        if (depth_ > 0)
            --depth_;
        if (depth_ < lowestDepth_) {
            lowestDepth_ = depth_;
            closedDown_.push_back(p_);
        }
        return true;
    }

    bool ProcessingInstruction(const char* start) {
        p_ += 2;
        if (p_ == end_ || !IsNameStartByte(*p_))
            Doubt(start); // pugixml wants a target name
        std::string_view target = Name();
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
            (target[2] | 0x20) == 'l' && start != begin_)
            return Fail(start, "The XML declaration must come first in the file, with nothing before it");
        return SkipPast(kInstruction, "?>", start, "processing instruction");
    }

    // A quoted literal inside the document type declaration.
    bool Literal() {
        const char* start = p_;
        char quote = *p_++;
        if (!SkipPlain(quote == '"' ? kDoubleQuotedLiteral : kSingleQuotedLiteral))
            return false;
        if (p_ == end_)
            return Fail(start, "Unterminated literal in the document type declaration");
        ++p_;
        return true;
    }

    // <!DOCTYPE ...>, read as pugixml reads it: every "<!" inside opens a group that a '>'
    // closes, "<![" opens a conditional section that "]]>" closes, quoted literals, comments and
    // processing instructions are passed whole, and the declaration ends at a '>' outside any
    // group. The general entities its internal subset declares are noted; nothing it names
    // outside the file is ever loaded.
    //
    // An attribute-list declaration is refused where it stands: a reader that follows the DTD
    // gives an element the defaults it declares (a post without a type becomes a photo post) and
    // trims the values of the types it declares other than CDATA, none of which the parser does.
    // So is a parameter-entity reference between the declarations, as its text may hold such a
    // declaration.
    bool DocumentType(const char* start) {
        if (rootSeen_)
            return Fail(start, "A document type declaration after the root element");
        Doubt(start); // its grammar is pugixml's to check
        p_ += 9;
        int64_t groups = 0;
        for (;;) {
            if (!SkipPlain(kDoctype))
                return false;
            if (p_ == end_)
                return Fail(start, "Unterminated document type declaration");
            switch (*p_) {
            case '"':
            case '\'':
                if (!Literal())
                    return false;
                break;
            case '[':
            case ']':
                ++p_;
                break;
            case '>':
                ++p_;
                if (groups == 0)
                    return true;
                --groups;
                break;
            case '%':
                if (groups == 0)
                    return ParameterEntityReference();
                ++p_; // inside a declaration, as in "<!ENTITY % name ...>"
                break;
            default: // '<'
                if (StartsWith("<!--")) {
                    const char* comment = p_;
                    p_ += 4;
                    if (!SkipPast(kComment, "-->", comment, "comment"))
                        return false;
                } else if (StartsWith("<?")) {
                    const char* instruction = p_;
                    p_ += 2;
                    if (!SkipPast(kInstruction, "?>", instruction, "processing instruction"))
                        return false;
                } else if (StartsWith("<![")) {
                    if (!ConditionalSection(start))
                        return false;
                } else if (StartsWith("<!ATTLIST")) {
                    return AttributeListDeclaration();
                } else if (StartsWith("<!")) {
                    ++groups;
                    if (StartsWith("<!ENTITY")) {
                        p_ += 8;
                        while (p_ < end_ && IsBlank(*p_))
                            ++p_;
                        if (p_ < end_ && *p_ != '%') // a parameter entity is the DTD's own business
                            declaredEntities_.insert(std::string(Name()));
                    } else {
                        p_ += 2;
                    }
                } else {
                    ++p_; // pugixml refuses the declaration here
                }
            }
        }
    }

    // "<!ATTLIST" at p_ inside a document type declaration: refused with the element it names.
    bool AttributeListDeclaration() {
        const char* start = p_;
        p_ += 9;
        SkipBlanks();
        const std::string_view element = Name();
        if (element.empty())
            return Fail(start, "DTD attribute declarations are not supported: the document's DTD "
                               "declares attributes");
        return Fail(start, "DTD attribute declarations are not supported: attributes of <" +
                               std::string(element) + "> are declared in the document's DTD");
    }

    // A '%' at p_ between the declarations of a document type declaration: refused as the
    // parameter-entity reference it starts.
    bool ParameterEntityReference() {
        const char* start = p_++;
        const std::string_view name = Name();
        if (name.empty() || p_ == end_ || *p_ != ';')
            return Fail(start, "A '%' in the document type declaration that starts no parameter-entity "
                               "reference");
        return Fail(start, "DTD parameter entities are not supported: %" + std::string(name) +
                               "; is referenced in the document's DTD");
    }

    // A conditional section of a document type declaration, from its "<![" to the "]]>" that
    // closes it (sections nest).
    bool ConditionalSection(const char* doctype) {
        p_ += 3;
        int64_t depth = 0;
        for (;;) {
            if (!SkipPlain(kConditional))
                return false;
            if (p_ == end_)
                return Fail(doctype, "Unterminated document type declaration");
            if (StartsWith("<![")) {
                p_ += 3;
                ++depth;
            } else if (StartsWith("]]>")) {
                p_ += 3;
                if (depth-- == 0)
                    return true;
            } else {
                ++p_;
            }
        }
    }

    // One piece of markup at p_ ('<').
    bool Markup() {
        const char* start = p_;
        // Nearly all markup is a start or an end tag: those go first.
        if (end_ - p_ >= 2 && p_[1] != '!' && p_[1] != '?') {
            ++p_;
            return *p_ == '/' ? EndTag(start) : StartTag(start);
        }
        if (StartsWith("<!--")) {
            p_ += 4;
            return SkipPast(kComment, "-->", start, "comment");
        }
        if (StartsWith("<![CDATA[")) {
            if (depth_ == 0)
                return Fail(start,
                            rootSeen_ ? "Text after the root element" : "Text before the root element");
            p_ += 9;
            return SkipPast(kCData, "]]>", start, "CDATA section");
        }
        if (StartsWith("<!DOCTYPE"))
            return DocumentType(start);
        if (StartsWith("<?"))
            return ProcessingInstruction(start);
        ++p_;
        if (p_ < end_ && *p_ == '/')
            return EndTag(start);
        return StartTag(start);
    }

    bool Document() {
        while (p_ < end_) {
            if (p_ >= nextCancelCheck_ && CancelRequested())
                return Fail(p_, "Cancelled");
            if (!(depth_ == 0 ? Blanks() : Content()))
                return false;
            if (p_ < end_ && !Markup())
                return false;
        }
        return true;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    int64_t depth_ = 0;
    bool rootSeen_ = false;
    bool partialTag_ = false; // the scan's end came inside a tag
    // Only for a part scanned with InsideElement: the lowest depth so far and, for each level
    // below its start, where the end tags first closed down to it.
    int64_t lowestDepth_ = 0;
    std::vector<const char*> closedDown_;
    std::set<std::string> declaredEntities_;
    const char* faultAt_ = nullptr;
    std::string reason_;

    // The structure: the elements open in this part, the end tags that closed elements opened
    // before it, the root's name, and the posts found with, in a part that started inside an
    // element, where each stands.
    int64_t startDepth_ = 0;
    std::vector<OpenElement> open_;
    std::vector<std::string_view> inherited_;
    std::string_view rootName_;
    std::vector<PostRange> posts_;
    std::vector<PostPlace> places_;
    const char* firstDoubt_ = nullptr;
    const std::atomic<bool>* cancel_;
    const char* nextCancelCheck_;
    bool cancelled_ = false;
};

// How far past the middle the second part's start is looked for.
constexpr size_t kSplitSearch = size_t{1} << 20;

// A place near the middle of text where a start tag begins ('<' and a letter), or npos.
size_t SplitPlace(std::string_view text) {
    size_t from = text.size() / 2;
    std::string_view window = text.substr(from, std::min(kSplitSearch, text.size() - from));
    for (size_t at = window.find('<'); at != std::string_view::npos && at + 1 < window.size();
         at = window.find('<', at + 1)) {
        char next = window[at + 1];
        if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))
            return from + at;
    }
    return std::string_view::npos;
}

ScanOutcome ScanWhole(std::string_view text, const std::atomic<bool>* cancel) {
    Scanner scanner(text, 0, text.size(), cancel);
    ScanFault fault;
    bool ok = scanner.Run(fault);
    return scanner.Outcome(ok, std::move(fault));
}

// The second part is checked on another thread as if it started inside the root element, while
// this thread checks the first. The two answers stand together only when the first part ends
// inside the root element between two pieces of the document (as the second assumed) and the
// second is well-formed up to the root's end tag; the rest after it is checked again as text
// after the root. Anything else, a fault included, is settled by going on with the first part's
// scan to the end, or by a scan of the whole text, so the answer, the fault reported and the
// posts found are always the same as the one-thread scan's.
ScanOutcome ScanInTwo(std::string_view text, size_t split, const std::atomic<bool>* cancel) {
    split = std::min(split, text.size());
    Scanner second = Scanner::InsideElement(text, split, cancel);
    bool secondOk = false;
    ScanFault secondFault;
    // The second part's posts join the first's: room for all of them at once, so that joining
    // them moves nothing, and a run's memory never holds the list twice.
    Scanner first(text, 0, split, cancel, text.size());
    ScanFault firstFault;
    bool firstOk = false;
    (void)RunInTwo(
        true,
        [&] {
            firstOk = first.Run(firstFault);
            return Status();
        },
        [&] {
            try {
                secondOk = second.Run(secondFault);
            } catch (const std::bad_alloc&) {
                secondOk = false; // out of memory for a message: the one-thread scan decides
            }
            return Status();
        });

    if (first.Cancelled() || second.Cancelled()) {
        ScanOutcome cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    if (!firstOk || !first.EndedInsideElement())
        return ScanWhole(text, cancel);
    const char* rootClosed = second.ClosedDownTo(first.Depth());
    ScanFault fault;
    if (!rootClosed || (!secondOk && second.FaultOffset() < static_cast<size_t>(rootClosed - text.data()))) {
        bool ok = first.RunOn(text.size(), fault);
        return first.Outcome(ok, std::move(fault));
    }
    size_t afterRoot = static_cast<size_t>(rootClosed - text.data());
    Scanner after = first.AfterRoot(afterRoot, text.size());
    bool afterOk = after.Run(fault);
    return first.JoinedOutcome(second, rootClosed, after, afterOk, std::move(fault));
}

// What a scan found as the check's answer: a cancel, before anything else, or the fault placed
// in the text, or the index.
Result<XmlTextIndex> Answer(std::string_view text, ScanOutcome outcome) {
    if (outcome.cancelled)
        return Error::Cancelled();
    if (!outcome.wellFormed) {
        Error error{std::move(outcome.fault.reason)};
        LocateInText(text, outcome.fault.offset, error.line, error.column);
        return error;
    }
    return XmlTextIndex{outcome.structureInDoubt, std::move(outcome.posts)};
}

} // namespace

Result<XmlTextIndex> CheckAndIndexXmlText(std::string_view text, const std::atomic<bool>* cancel) {
    if (!SplitPaysForText(text.size()))
        return Answer(text, ScanWhole(text, cancel));
    size_t split = SplitPlace(text);
    if (split == std::string_view::npos)
        return Answer(text, ScanWhole(text, cancel));
    return Answer(text, ScanInTwo(text, split, cancel));
}

Result<XmlTextIndex> CheckAndIndexXmlTextSplitAt(std::string_view text, size_t split,
                                                 const std::atomic<bool>* cancel) {
    return Answer(text, ScanInTwo(text, split, cancel));
}

std::vector<PostRange> FindXmlPosts(std::string_view text) {
    return ScanWhole(text, nullptr).posts;
}

} // namespace ql
