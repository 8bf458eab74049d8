/*
 * Serves a blog's posts over a loopback HTTP server in two shapes, XML under /api/read and JSON
 * under /v2/, with limits, failures, cut answers and late posts that a test sets by call number.
 * The two sample readers turn backup files into posts that keep their raw text beside the fields
 * used to filter and sort, and Redated makes further posts out of those. For a request the fake
 * counts the call, adds posts due at it, checks limits and failures, then joins stored raw texts
 * into a page. Posts, switches and counts are shared with the test under one mutex.
 */
#include "tests/support/fake_tumblr_api.h"

#include "services/json/json_post_scan.h"
#include "services/xml/xml_backup.h"

#include <pugixml.hpp>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace ql::test {
namespace {

// Binary mode keeps line ends as they are in the file, so the offsets a scan finds are true byte
// positions. A file that cannot be opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Printed(const pugi::xml_node& node) {
    struct Text final : pugi::xml_writer {
        std::string bytes;
        void write(const void* data, size_t size) override {
            bytes.append(static_cast<const char*>(data), size);
        }
    } out;
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return out.bytes;
}

// Makes a JSON string literal. Bytes that need no escape, UTF-8 sequences included, pass through
// unchanged.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains from is not
    // replaced again. from must not be empty, as an empty text is found at every position and the
    // loop would not end.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

// The value of attribute name in a start tag replaced.
void SetAttribute(std::string& tag, const std::string& name, const std::string& value) {
    for (size_t at = 0; (at = tag.find(name + "=", at)) != std::string::npos; ++at) {
        // A match counts only at the start or after whitespace, so a search for id passes over the
        // end of a longer name such as post-id.
        if (at == 0 ||
            (tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\n' && tag[at - 1] != '\r'))
            continue;
        const size_t open = at + name.size() + 1;
        // The value ends at the same kind of quote that opened it, single or double, and both
        // quotes stay in place.
        const size_t close = tag.find(tag[open], open + 1);
        tag.replace(open + 1, close - open - 1, value);
        return;
    }
}

// Decodes form-style query text: a plus becomes a space, and %2B becomes a plus. A percent sign
// with fewer than two characters behind it is kept as it stands.
std::string Decoded(std::string_view text) {
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '+') {
            out += ' ';
        } else if (text[k] == '%' && k + 2 < text.size()) {
            unsigned value = 0;
            std::from_chars(text.data() + k + 1, text.data() + k + 3, value, 16);
            out += static_cast<char>(value);
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

// Gives otherwise for a missing name and also for text that does not start with a number, because
// from_chars leaves value untouched when it fails. Text after the digits is ignored, so 12abc
// reads as 12.
int64_t Number(const std::map<std::string, std::string>& query, const std::string& name, int64_t otherwise) {
    const auto found = query.find(name);
    if (found == query.end())
        return otherwise;
    int64_t value = otherwise;
    std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
    return value;
}

// An empty tag lets every post through; any other must equal one of the post's tags exactly, case
// included.
bool Tagged(const FakePost& post, const std::string& tag) {
    return tag.empty() || std::find(post.tags.begin(), post.tags.end(), tag) != post.tags.end();
}

// fields holds further header lines, each with its own \r\n at the end, since they are joined
// straight on behind the Content-Type line.
LoopbackServer::Answer Json(const std::string& status, const std::string& body,
                            const std::string& fields = "") {
    return LoopbackServer::Respond(status, body, "Content-Type: application/json\r\n" + fields);
}

// Only detail is escaped, as it can carry text from the request such as the key. message goes in
// as it is, so it must contain nothing that JSON needs escaped.
std::string ErrorBody(int32_t status, const char* message, int64_t code, const std::string& detail) {
    return "{\"meta\":{\"status\":" + std::to_string(status) + ",\"msg\":\"" + message +
           "\"},\"response\":[],\"errors\":[{\"title\":\"" + message + "\",\"code\":" + std::to_string(code) +
           ",\"detail\":" + Quoted(detail) + "}]}";
}

} // namespace

V1Sample ReadV1Sample(const std::string& path) {
    V1Sample sample;
    Result<std::shared_ptr<const XmlPostIndex>> index = OpenXmlBackup(path);
    if (!index)
        return sample; // the test finds no posts
    pugi::xml_document document;
    const std::string_view text = index.Value()->Text();
    // parse_ws_pcdata keeps text nodes of whitespace alone, which the default drops; with the raw
    // format in Printed, which adds no layout, the tumblelog keeps its own spacing.
    document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                         pugi::encoding_utf8);
    if (const pugi::xml_node tumblelog = document.document_element().child("tumblelog"))
        sample.tumblelog = Printed(tumblelog);
    for (const PostRange& range : index.Value()->Posts()) {
        FakePost post;
        post.v1 = std::string(index.Value()->PostText(range));
        pugi::xml_document one;
        // This parse only fills the fields that pages are filtered by. What gets served later is
        // the text in post.v1, not a reprint of the parsed element.
        one.load_buffer(post.v1.data(), post.v1.size());
        const pugi::xml_node element = one.first_child();
        // pugixml gives 0 or an empty string for an attribute that is missing, so an incomplete
        // post raises no error here.
        post.id = element.attribute("id").as_ullong();
        post.timestamp = element.attribute("unix-timestamp").as_llong();
        post.type = element.attribute("type").value();
        for (const pugi::xml_node tag : element.children("tag"))
            post.tags.emplace_back(tag.text().get());
        sample.posts.push_back(std::move(post));
    }
    return sample;
}

V2Sample ReadV2Sample(const std::string& path) {
    const std::string text = ReadWhole(path);
    const Result<JsonPostRanges> scanned = ScanJsonPosts(text);
    V2Sample sample;
    if (!scanned)
        return sample; // the test finds no posts
    const JsonPostRanges& scan = scanned.Value();
    if (scan.blog.end > scan.blog.begin)
        sample.blog = text.substr(scan.blog.begin, scan.blog.end - scan.blog.begin);
    simdjson::dom::parser parser;
    for (const JsonRange& range : scan.posts) {
        FakePost post;
        post.v2 = text.substr(range.begin, range.end - range.begin);
        // The parsed elements live in the parser's buffers and go stale at the next parse, so
        // every string needed later is copied into post before the loop goes round.
        const simdjson::dom::element value = parser.parse(simdjson::padded_string(post.v2));
        const simdjson::dom::object fields = value.get_object();
        std::string_view id;
        // The number in id is read only when id_string is missing. A post without either, or
        // without a timestamp or type, makes the simdjson conversion throw.
        if (fields["id_string"].get(id) == simdjson::SUCCESS)
            post.id = std::stoull(std::string(id));
        else
            post.id = uint64_t(fields["id"]);
        post.timestamp = int64_t(fields["timestamp"]);
        std::string_view type = fields["type"];
        std::string_view original;
        // original_type wins over type, so blocks with an original_type of text counts as text,
        // while blocks alone counts as photo.
        if (fields["original_type"].get(original) == simdjson::SUCCESS)
            type = original;
        post.type = type == "blocks" ? "photo" : std::string(type);
        simdjson::dom::array tags;
        if (fields["tags"].get(tags) == simdjson::SUCCESS)
            for (simdjson::dom::element tag : tags)
                post.tags.emplace_back(std::string_view(tag));
        sample.posts.push_back(std::move(post));
    }
    return sample;
}

// Changes id and time in the fields and in both raw texts together, so that what the fake sorts by
// agrees with what it serves. A raw text that is empty stays empty.
FakePost Redated(const FakePost& post, uint64_t id, int64_t timestamp) {
    FakePost copy = post;
    copy.id = id;
    copy.timestamp = timestamp;
    const std::string oldPath = "/post/" + std::to_string(post.id);
    const std::string newPath = "/post/" + std::to_string(id);
    if (!post.v1.empty()) {
        // Only the start tag is edited, so equal attribute names or paths in the post's content
        // stay untouched. The > itself belongs to the second half, which is put back behind the
        // new tag.
        const size_t end = copy.v1.find('>');
        std::string tag = copy.v1.substr(0, end);
        SetAttribute(tag, "id", std::to_string(id));
        SetAttribute(tag, "unix-timestamp", std::to_string(timestamp));
        ReplaceAll(tag, oldPath, newPath);
        copy.v1 = tag + copy.v1.substr(end);
    }
    if (!post.v2.empty()) {
        simdjson::dom::parser parser;
        const simdjson::dom::object fields = parser.parse(simdjson::padded_string(post.v2)).get_object();
        // The three changed fields are written first and skipped in the loop, so none of them
        // appears twice, wherever the source had them.
        std::string json = "{\"id\":" + std::to_string(id) + ",\"id_string\":\"" + std::to_string(id) +
                           "\",\"timestamp\":" + std::to_string(timestamp);
        for (const auto field : fields) {
            if (field.key == "id" || field.key == "id_string" || field.key == "timestamp")
                continue;
            // Printing the parsed value again turns a slash escaped as \/ into a plain one, which
            // lets oldPath be found in the two address fields.
            std::string value = simdjson::minify(field.value);
            if (field.key == "post_url" || field.key == "short_url")
                ReplaceAll(value, oldPath, newPath);
            json += "," + Quoted(field.key) + ":" + value;
        }
        copy.v2 = json + "}";
    }
    return copy;
}

// The server's handler holds this, so the object must stay where it is for as long as the server
// runs.
FakeTumblrApi::FakeTumblrApi(std::string host, std::vector<FakePost> posts)
    : host_(std::move(host)), posts_(std::move(posts)),
      server_([this](const std::string& request) { return Answer(request); }) {}

std::string FakeTumblrApi::V2Address() const {
    return "http://127.0.0.1:" + std::to_string(Port());
}

void FakeTumblrApi::SetTumblelog(std::string tumblelog) {
    const std::lock_guard lock(mutex_);
    tumblelog_ = std::move(tumblelog);
}

void FakeTumblrApi::SetBlog(std::string blog) {
    const std::lock_guard lock(mutex_);
    blog_ = std::move(blog);
}

// With before=100, true lets posts stamped 100 into the page, while false gives only those stamped
// 99 or earlier.
void FakeTumblrApi::SetBeforeTakesItsSecond(bool inclusive) {
    const std::lock_guard lock(mutex_);
    beforeInclusive_ = inclusive;
}

// Stored without the mutex, as Answer reads it after AnswerNow has let go of the lock. A negative
// delay counts as 0.
void FakeTumblrApi::SetDelayMs(int32_t ms) {
    delayMs_.store(std::max(0, ms));
}

// posts_ is kept newest first, and the XML pages follow that order without sorting, so posts must
// come newest first too.
void FakeTumblrApi::AddNewest(const std::vector<FakePost>& posts) {
    const std::lock_guard lock(mutex_);
    posts_.insert(posts_.begin(), posts.begin(), posts.end());
}

void FakeTumblrApi::RemoveOldest(size_t count) {
    const std::lock_guard lock(mutex_);
    // min keeps the subtraction from wrapping below zero: with 3 posts and a count of 5, the list
    // ends up empty.
    posts_.resize(posts_.size() - std::min(count, posts_.size()));
}

// Calls are numbered from 1 over all requests, whatever they ask for. The posts arrive before that
// call is answered, so its own page already has them. A second batch for the same call replaces
// the first.
void FakeTumblrApi::AddNewestAtCall(int32_t call, std::vector<FakePost> posts) {
    const std::lock_guard lock(mutex_);
    arriving_[call] = std::move(posts);
}

// Touches this one call only. Using withPage it still gets its page, with 0 remaining in the
// header; otherwise it gets a 429.
void FakeTumblrApi::HourlyLimitAtCall(int32_t call, int64_t resetSeconds, bool withPage) {
    const std::lock_guard lock(mutex_);
    hourlyCall_ = call;
    hourlyReset_ = resetSeconds;
    hourlyWithPage_ = withPage;
}

// With call 3, the third call is still let through and reports 0 remaining for the day, and from
// the fourth on the answer is 429 until ResetDailyLimit. 0 means no limit.
void FakeTumblrApi::DailyLimitAfterCall(int32_t call, int64_t resetSeconds) {
    const std::lock_guard lock(mutex_);
    dailyAfter_ = call;
    dailyReset_ = resetSeconds;
}

void FakeTumblrApi::ResetDailyLimit() {
    const std::lock_guard lock(mutex_);
    dailyAfter_ = 0;
}

void FakeTumblrApi::CutAtCall(int32_t call) {
    const std::lock_guard lock(mutex_);
    cutCall_ = call;
}

// Holds for fromCall and every call after it, until set anew; a status of 0 turns it off.
void FakeTumblrApi::FailWith(int32_t status, int64_t errorCode, int32_t fromCall) {
    const std::lock_guard lock(mutex_);
    failStatus_ = status;
    failCode_ = errorCode;
    failFrom_ = fromCall;
}

int32_t FakeTumblrApi::Calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeTumblrApi::Targets() const {
    const std::lock_guard lock(mutex_);
    return targets_;
}

// Reads the switches without locking, so the caller must hold mutex_, as AnswerNow does. The
// ordinary numbers do not count down: calls away from a limit report the same 950 and 4900.
std::string FakeTumblrApi::LimitFields(int32_t call) const {
    const bool lastToday = dailyAfter_ > 0 && call >= dailyAfter_;
    const bool lastThisHour = call == hourlyCall_;
    return "X-Ratelimit-Perhour-Remaining: " + std::string(lastThisHour ? "0" : "950") +
           "\r\nX-Ratelimit-Perhour-Reset: " + std::to_string(lastThisHour ? hourlyReset_ : 1800) +
           "\r\nX-Ratelimit-Perday-Remaining: " + std::string(lastToday ? "0" : "4900") +
           "\r\nX-Ratelimit-Perday-Reset: " + std::to_string(lastToday ? dailyReset_ : 40000) + "\r\n";
}

LoopbackServer::Answer FakeTumblrApi::Answer(const std::string& request) {
    // Taken before the work, so the delay runs from the request's arrival: with a delay of 200 ms
    // and 30 ms of work, the sleep lasts about 170 ms.
    const auto came = std::chrono::steady_clock::now();
    LoopbackServer::Answer answer = AnswerNow(request);
    // Outside the lock: the fake's switches and counts stay at hand meanwhile.
    std::this_thread::sleep_until(came + std::chrono::milliseconds(delayMs_.load()));
    return answer;
}

// Holds the lock from the count to the finished answer, so a request sees one state throughout and
// targets_ stays in the order of the call numbers.
LoopbackServer::Answer FakeTumblrApi::AnswerNow(const std::string& request) {
    const std::lock_guard lock(mutex_);
    const int32_t call = ++calls_;
    std::string target = RequestLine(request);
    // From a line such as GET /a?b HTTP/1.1 this cut drops the method and the next one the
    // protocol, which leaves /a?b.
    target = target.substr(target.find(' ') + 1);
    target = target.substr(0, target.rfind(' '));
    // Through a proxy the target is a whole address: its path and query are what count.
    for (const char* scheme : {"http://", "https://"})
        if (target.starts_with(scheme)) {
            // The search starts behind the scheme, so its own two slashes are not taken for the
            // start of the path.
            const size_t path = target.find('/', std::string_view(scheme).size());
            target = path == std::string::npos ? "/" : target.substr(path);
        }
    targets_.push_back(target);
    if (const auto arriving = arriving_.find(call); arriving != arriving_.end()) {
        posts_.insert(posts_.begin(), arriving->second.begin(), arriving->second.end());
        arriving_.erase(arriving);
    }

    const size_t mark = target.find('?');
    const std::string path = target.substr(0, mark);
    std::map<std::string, std::string> query;
    if (mark != std::string::npos) {
        // Pairs are split before they are decoded, so an encoded %26 inside a value does not end
        // the pair. a=1&b gives a the value 1 and b an empty one, and a repeated name keeps its
        // last value.
        std::string_view rest = std::string_view(target).substr(mark + 1);
        while (!rest.empty()) {
            const std::string_view pair = rest.substr(0, rest.find('&'));
            rest = pair.size() < rest.size() ? rest.substr(pair.size() + 1) : std::string_view();
            const size_t equals = pair.find('=');
            query[Decoded(pair.substr(0, equals))] =
                equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1));
        }
    }
    const bool v2 = path.starts_with("/v2/");

    // The order sets which case wins when several apply: daily limit, hourly limit, then the set
    // failure. These early returns skip LimitFields and the cut at the end, so the limit answers
    // write their own header fields.
    if (dailyAfter_ > 0 && call > dailyAfter_)
        return Json("429 Too Many Requests", ErrorBody(429, "Limit Exceeded", 0, "Daily limit"),
                    "X-Ratelimit-Perday-Remaining: 0\r\nX-Ratelimit-Perday-Reset: " +
                        std::to_string(dailyReset_) + "\r\n");
    if (call == hourlyCall_ && !hourlyWithPage_)
        return Json("429 Too Many Requests", ErrorBody(429, "Limit Exceeded", 0, "Hourly limit"),
                    "X-Ratelimit-Perhour-Remaining: 0\r\nX-Ratelimit-Perhour-Reset: " +
                        std::to_string(hourlyReset_) + "\r\nX-Ratelimit-Perday-Remaining: 4000\r\n");
    if (failStatus_ != 0 && call >= failFrom_) {
        const char* message = failStatus_ == 404 ? "Not Found" : failStatus_ == 403 ? "Forbidden" : "Failed";
        return Json(std::to_string(failStatus_) + " " + message,
                    ErrorBody(failStatus_, message, failCode_, "This is the server's own text"));
    }

    LoopbackServer::Answer answer;
    if (!v2 && path == "/api/read") {
        answer = V1Page(query);
    } else if (v2) {
        const std::string blogPath = "/v2/blog/" + host_ + "/";
        // The key is checked before the blog, so a wrong key gets 401 even on another blog's path.
        // A request without api_key is compared as if it had sent an empty one.
        if (query["api_key"] != key_)
            return Json("401 Unauthorized",
                        ErrorBody(401, "Unauthorized", 1016,
                                  "Unauthorized, key " + query["api_key"] + " is invalid"));
        if (!path.starts_with(blogPath))
            return Json("404 Not Found", ErrorBody(404, "Not Found", 0, "Not Found"));
        // What follows the blog's path picks the answer; for posts/photo, substr(6) drops posts/
        // and leaves photo as the kind.
        const std::string rest = path.substr(blogPath.size());
        if (rest == "info")
            answer = Json("200 OK",
                          "{\"meta\":{\"status\":200,\"msg\":\"OK\"},\"response\":{\"blog\":" + blog_ + "}}");
        else if (rest == "posts/photo" || rest == "posts/text")
            answer = V2Page(rest.substr(6), query);
        else
            return Json("404 Not Found", ErrorBody(404, "Not Found", 0, "Not Found"));
    } else {
        return LoopbackServer::Respond("404 Not Found", "<html>Not found</html>");
    }

    // The limit's fields go with every answer, after the status line.
    const size_t lineEnd = answer.bytes.find("\r\n") + 2;
    answer.bytes.insert(lineEnd, LimitFields(call));
    if (call == cutCall_) {
        const size_t bodyStart = answer.bytes.find("\r\n\r\n") + 4;
        // The header stays whole and the first half of the body is kept: of 101 bytes, 50 go out.
        answer.bytes.resize(bodyStart + (answer.bytes.size() - bodyStart) / 2);
    }
    return answer;
}

// The pointers lead into posts_, so they are good only while the caller holds mutex_ and leaves
// posts_ unchanged. An empty kind takes posts of every type.
std::vector<const FakePost*> FakeTumblrApi::Matching(const std::string& kind, const std::string& tag) const {
    std::vector<const FakePost*> matching;
    for (const FakePost& post : posts_)
        if ((kind.empty() || post.type == kind) && Tagged(post, tag))
            matching.push_back(&post);
    return matching;
}

LoopbackServer::Answer FakeTumblrApi::V1Page(const std::map<std::string, std::string>& query) const {
    const auto type = query.find("type");
    std::vector<const FakePost*> posts =
        Matching(type == query.end() ? "" : type->second, query.contains("tagged") ? query.at("tagged") : "");
    const int64_t start = std::max<int64_t>(0, Number(query, "start", 0));
    // A missing num gives 20, and values out of range are pulled in: 0 becomes 1 and 200 becomes
    // 50.
    const int64_t num = std::clamp<int64_t>(Number(query, "num", 20), 1, 50);
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\">" + tumblelog_ +
                       "<posts start=\"" + std::to_string(start) + "\" total=\"" +
                       std::to_string(posts.size()) + "\" type=\"photo\">\n";
    // With 120 matching posts, start 100 and num 50, this adds posts 100 to 119. A start past the
    // end gives a page without posts that still names the full total.
    for (int64_t k = start; k < start + num && k < static_cast<int64_t>(posts.size()); ++k)
        body += posts[static_cast<size_t>(k)]->v1 + "\n";
    body += "</posts></tumblr>\n";
    return LoopbackServer::Respond("200 OK", body, "Content-Type: text/xml; charset=utf-8\r\n");
}

// Joins the raw JSON with commas, so each post passed in needs a v2 text; an empty one would leave
// a gap between commas. total comes separately because a page may hold fewer posts than match.
std::string FakeTumblrApi::V2Response(const std::vector<const FakePost*>& posts, size_t total) const {
    std::string body =
        "{\"meta\":{\"status\":200,\"msg\":\"OK\"},\"response\":{\"blog\":" + blog_ + ",\"posts\":[";
    for (size_t k = 0; k < posts.size(); ++k)
        body += (k == 0 ? "" : ",") + posts[k]->v2;
    return body + "],\"total_posts\":" + std::to_string(total) + "}}";
}

LoopbackServer::Answer FakeTumblrApi::V2Page(const std::string& kind,
                                             const std::map<std::string, std::string>& query) const {
    std::vector<const FakePost*> posts = Matching(kind, query.contains("tag") ? query.at("tag") : "");
    // Newest first, and the higher id first within one second, whatever the order in posts_.
    // Cutting the list to limit below thus drops the oldest.
    std::stable_sort(posts.begin(), posts.end(), [](const FakePost* a, const FakePost* b) {
        return a->timestamp != b->timestamp ? a->timestamp > b->timestamp : a->id > b->id;
    });
    // Taken before the cut by before, so total_posts does not shrink as a client pages back in
    // time.
    const size_t total = posts.size();
    if (query.contains("before")) {
        const int64_t before = Number(query, "before", 0);
        std::erase_if(posts, [&](const FakePost* post) {
            return beforeInclusive_ ? post->timestamp > before : post->timestamp >= before;
        });
    }
    const auto limit = static_cast<size_t>(std::clamp<int64_t>(Number(query, "limit", 20), 1, 20));
    if (posts.size() > limit)
        posts.resize(limit);
    return Json("200 OK", V2Response(posts, total));
}

std::string FakeTumblrApi::WholeV1() const {
    const std::lock_guard lock(mutex_);
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\">" + tumblelog_ + "<posts>\n";
    // Photo posts alone, in stored order and without paging.
    for (const FakePost* post : Matching("photo", ""))
        text += post->v1 + "\n";
    return text + "</posts></tumblr>\n";
}

std::string FakeTumblrApi::WholeV2(bool textPosts) const {
    const std::lock_guard lock(mutex_);
    // Keeps the order of posts_ instead of sorting as V2Page does, and the total equals the number
    // of posts listed.
    std::vector<const FakePost*> posts;
    for (const FakePost& post : posts_)
        if (post.type == "photo" || (textPosts && post.type == "text"))
            posts.push_back(&post);
    return V2Response(posts, posts.size());
}

} // namespace ql::test
