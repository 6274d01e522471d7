// Low-level JSON text: the pieces the record writer appends, and the
// re-encoding of parsed (untyped) JSON values.
#ifndef TRELVANE_JSON_JSON_TEXT_H_
#define TRELVANE_JSON_JSON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "absl/time/time.h"
#include "simdjson.h"

namespace json {

// Appends `text` as a JSON string: quotes, backslash and control characters
// are escaped, valid UTF-8 passes through unchanged, and every byte that is
// not part of a valid UTF-8 sequence becomes U+FFFD (written as "\ufffd").
void AppendJsonString(std::string& out, std::string_view text);

// Appends the decimal digits of `value`.
void AppendJsonInt(std::string& out, int64_t value);

// Appends the shortest text that reads back as exactly `value`: plain decimal
// for magnitudes from 1e-6 up to 1e21, exponent form otherwise ("1e+21",
// "1e-7"). Returns false and appends nothing for NaN and infinities, which
// JSON cannot express.
bool AppendJsonDouble(std::string& out, double value);

// Appends `t` as a JSON string in RFC 3339 form, in UTC, with as many
// fractional-second digits as the instant needs ("2024-05-01T10:00:00Z",
// "2024-05-01T10:00:00.25Z").
void AppendJsonTime(std::string& out, absl::Time t);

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
