// Low-level JSON text beside the writers of apihelper/json_writer.h (strings,
// numbers, times): integers, the reading of times, and the re-encoding of
// parsed (untyped) JSON values.
#ifndef TRELVANE_JSON_JSON_TEXT_H_
#define TRELVANE_JSON_JSON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "absl/time/time.h"
#include "simdjson.h"

namespace json {

// Appends the decimal digits of `value`.
void AppendJsonInt(std::string& out, int64_t value);

// Reads an RFC 3339 time ("2024-05-01T10:00:00.25+02:00", "…Z"). Returns
// false for any other text.
bool ParseJsonTime(std::string_view text, absl::Time* t);

// Appends the JSON text of a parsed value (compact form, object members in
// document order, numbers as parsed: integers exact, doubles shortest).
// Nesting is bounded by the parser's depth limit, so the recursion is too.
void AppendJsonElement(std::string& out, simdjson::dom::element element);

// "string", "number 1.5", "object", … : how decode errors name what they met.
std::string DescribeJsonElement(simdjson::dom::element element);

}  // namespace json

#endif  // TRELVANE_JSON_JSON_TEXT_H_
