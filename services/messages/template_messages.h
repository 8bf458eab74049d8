#pragma once

#include "services/messages/message.h"
#include "services/support/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

// The texts of a template that cannot be used. The compiler gives each fault as an Error with
// its line and column and one of the reasons below (small letter first, no full stop); the
// message puts the place in front: "Line 3, column 14: there is no placeholder {foo}." A fault
// of the file as a whole (it cannot be read, it is too big) has no place and is a sentence.
namespace template_reason {

inline std::string UnknownPlaceholder(std::string_view shown) {
    return "there is no placeholder {" + std::string(shown) + "}";
}
inline std::string UnclosedPlaceholder() {
    return "the placeholder that begins here has no closing } on its line";
}
inline std::string PictureValueOutsidePicture(std::string_view name) {
    return "{" + std::string(name) + "} is a picture's value: it belongs in the @picture part";
}
inline std::string PostValueOutsidePost(std::string_view name) {
    return "{" + std::string(name) + "} is a post's value: it belongs in the @post or @picture part";
}
inline std::string PicturesOutsidePost() {
    return "{pictures} belongs in the @post part";
}
inline std::string PicturesTwice() {
    return "{pictures} is in the @post part a second time";
}
inline std::string UnknownMarkup(std::string_view shown) {
    return "there is no markup \"" + std::string(shown) + "\": write html, bbcode, markdown or plain";
}
inline std::string MarkupTwice() {
    return "the markup is declared a second time";
}
inline std::string NoMarkup() {
    return "the template declares no markup: its head needs a line such as @markup html";
}
inline std::string UnknownEnds(std::string_view shown) {
    return "@ends takes trim or keep, not \"" + std::string(shown) + "\"";
}
inline std::string EndsTwice() {
    return "@ends is given a second time";
}
inline std::string HeadLineInPart(std::string_view directive) {
    return "@" + std::string(directive) + " belongs in the head, before the first part";
}
inline std::string UnknownPart(std::string_view shown) {
    return "there is no part @" + std::string(shown) +
           ": the parts are @before, @post, @picture, @between and @after";
}
inline std::string PartTwice(std::string_view part, int64_t firstLine) {
    return "the part @" + std::string(part) + " begins a second time (it began on line " +
           std::to_string(firstLine) + ")";
}
inline std::string WordsAfterPart(std::string_view part) {
    return "nothing may follow @" + std::string(part) + " on its line";
}
inline std::string TextBeforeFirstPart() {
    return "text before the first part: a part begins with a line such as @picture";
}
inline std::string NothingPerPost() {
    return "the template has neither a @post nor a @picture part, so it would write nothing for a post";
}
inline std::string PicturesNeverWritten() {
    return "the @post part has no {pictures}, so the @picture and @between parts would never be written";
}
inline std::string NotUtf8() {
    return "the bytes here are not UTF-8";
}

// Faults of the file as a whole.
inline std::string NoTemplateChosen() {
    return "No template file is chosen.";
}
inline std::string TooBig(const std::string& shownPath, size_t limitKiB) {
    return "The template " + shownPath + " is larger than " + std::to_string(limitKiB) + " KiB.";
}
inline std::string NotAFile(const std::string& shownPath) {
    return shownPath + " is not a file.";
}
inline std::string Unreadable(const std::string& shownPath, const std::string& reason) {
    return "Can't read " + shownPath + ": " + reason + ".";
}

} // namespace template_reason

// The whole message for a template fault: the lead, an empty line, the place and the reason.
inline std::string TemplateFailureText(const Error& fault) {
    std::string details = fault.text;
    if (fault.line > 0)
        details = "Line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column) + ": " +
                  details + ".";
    return LeadAndReason("Can't use the template.", details);
}

} // namespace ql
