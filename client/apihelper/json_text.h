// JSON text of the value kinds, as ToString renders records, lists and maps.
#ifndef TRELVANE_APIHELPER_JSON_TEXT_H_
#define TRELVANE_APIHELPER_JSON_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "apihelper/value.h"

namespace apihelper {

// Appends `s` as a JSON string literal. "<", ">" and "&" are written as
// \u003c, \u003e, \u0026 and U+2028/U+2029 as escapes so the text is safe to
// embed in HTML; bytes that are not valid UTF-8 become U+FFFD.
void AppendJsonString(std::string* out, std::string_view s);

// Appends the shortest decimal text of a finite float that reads back to the
// same value, without exponent.
void AppendShortestFixed(std::string* out, double v);
void AppendShortestFixed(std::string* out, float v);

// The JSON encoding of `v`: none and references to nothing are null, maps
// are objects with sorted keys (a nil map is null), lists are arrays (a nil
// list is null), records are their stored JSON text, points in time RFC 3339
// strings with nanoseconds as needed, UUIDs strings. Returns nullopt for a
// value JSON cannot hold (a NaN or infinite float).
std::optional<std::string> EncodeJson(const Value& v);

// RFC 3339 text in UTC with as many fractional digits as needed.
std::string FormatRfc3339(absl::Time t);

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_JSON_TEXT_H_
