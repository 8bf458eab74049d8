/*
 * Turns a pugixml refusal into the error a load reports: ParseStatusHasPlace tells whether a line
 * and column are worth finding, and MakeParseError joins them to the words of DescribeParseStatus.
 */
#include "services/xml/xml_parse_fault.h"

#include <utility>

namespace ql {

Error MakeParseError(std::string reason, int64_t line, int64_t column) {
    Error error{std::move(reason), line, column};
    if (line > 0)
        error.text += " at line " + std::to_string(line) + ", column " + std::to_string(column);
    // The empty test comes first because back() on an empty string is undefined.
    if (error.text.empty() || error.text.back() != '.') // a reason that is a whole sentence already
        error.text += ".";
    return error;
}

std::string DescribeParseStatus(const pugi::xml_parse_result& result, const std::string& path) {
    switch (result.status) {
    case pugi::status_file_not_found:
        return "File not found: " + path;
    case pugi::status_io_error:
        return "Can't read file: " + path;
    case pugi::status_out_of_memory:
        return "Not enough memory to load " + path;
    case pugi::status_no_document_element:
        return "The document has no root element";
    default:
        return result.description();
    }
}

bool ParseStatusHasPlace(pugi::xml_parse_status status) {
    // These statuses come from reading, memory or the parser itself, not from a character of the
    // text.
    return status != pugi::status_file_not_found && status != pugi::status_io_error &&
           status != pugi::status_out_of_memory && status != pugi::status_internal_error;
}

} // namespace ql
