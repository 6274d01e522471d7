// JSON text: the string, number and time writers every JSON text of the client
// is made with, and the JSON form of the value kinds, as ToString renders
// records, lists and maps.
#ifndef TRELVANE_APIHELPER_JSON_WRITER_H_
#define TRELVANE_APIHELPER_JSON_WRITER_H_

#include <optional>
#include <string>
#include <string_view>

#include "apihelper/value.h"

namespace apihelper {

// How a JSON string is escaped. Under either rule quote, backslash and the
// control characters are escaped (\n, \r and \t by their short forms), valid
// UTF-8 passes through, and each byte that is not part of a valid UTF-8
// sequence becomes U+FFFD (written "\ufffd").
enum class JsonEscaping {
  // \b and \f by their short forms as well: the rule of the records' JSON.
  kStandard,
  // "<", ">", "&", U+2028 and U+2029 as \u escapes (and \b, \f as \u0008,
  // \u000c), so that the text is safe to embed in HTML and in script: the
  // rule of the text forms of values, and of the cluster's own answers.
  kHtmlSafe,
};

// Appends `s` as a JSON string literal under `rule`.
//
// The plug-in framework writes its strings with a writer of its own
// (tfplugin::json::AppendQuotedBytes): no arrow of docs/architecture.md lets
// the framework stand on the client or the client on the framework, and the
// two rules differ as well (the framework passes the host's UTF-8 as it is).
void AppendJsonString(std::string* out, std::string_view s, JsonEscaping rule);

// Appends the shortest text that reads back as exactly `v`, as a JSON number:
// plain decimal for magnitudes from 1e-6 up to 1e21, exponent form otherwise
// ("1e+21", "1e-7"). Returns false and appends nothing for NaN and
// infinities, which JSON cannot express.
bool AppendJsonNumber(std::string* out, double v);
bool AppendJsonNumber(std::string* out, float v);

// Appends the same shortest digits as AppendJsonNumber, always as a plain
// decimal (1e21 is "1000000000000000000000"); nothing for NaN and infinities.
void AppendShortestFixed(std::string* out, double v);
void AppendShortestFixed(std::string* out, float v);

// The JSON encoding of `v`: none and references to nothing are null, maps
// are objects with sorted keys (a nil map is null), lists are arrays (a nil
// list is null), records are their stored JSON text, points in time RFC 3339
// strings with nanoseconds as needed, UUIDs strings. Returns nullopt for a
// value JSON cannot hold (a NaN or infinite float).
std::optional<std::string> EncodeValueJson(const Value& v);

// RFC 3339 text in UTC with as many fractional-second digits as the instant
// needs ("2024-05-01T10:00:00Z", "0005-01-02T03:04:05.25Z").
std::string FormatRfc3339(absl::Time t);

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_JSON_WRITER_H_
