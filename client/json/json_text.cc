/*
 * Turns parsed JSON back into compact text and converts single values between C++ and JSON forms.
 * The writers append to a string the caller owns and never clear it, so a whole tree, however
 * nested, grows in one buffer. The describing function reuses the element writer for numbers, so
 * both spell them alike.
 */
#include "json/json_text.h"

#include <charconv>

#include "absl/strings/str_cat.h"
#include "apihelper/json_writer.h"

namespace json {

// The longest value, -9223372036854775808, takes 20 characters, so 24 bytes always suffice and
// r.ec needs no check. to_chars writes no terminating NUL, hence the append up to r.ptr.
void AppendJsonInt(std::string& out, int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

// Abseil also accepts "infinite-future" and "infinite-past" here. The error text is dropped;
// callers learn only success or failure.
bool ParseJsonTime(std::string_view text, absl::Time* t) {
  std::string err;
  return absl::ParseTime(absl::RFC3339_full, absl::string_view(text.data(), text.size()), t, &err);
}

// Recurses once per nesting level, so stack use follows the document's depth. Each value_unsafe()
// relies on the case having already matched the type.
void AppendJsonElement(std::string& out, simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      out.push_back('[');
      bool first = true;
      const simdjson::dom::array array = element.get_array().value_unsafe();
      for (simdjson::dom::element item : array) {
        // The comma precedes every item but the first, so an empty array gives [].
        if (!first) out.push_back(',');
        first = false;
        AppendJsonElement(out, item);
      }
      out.push_back(']');
      return;
    }
    case element_type::OBJECT: {
      out.push_back('{');
      bool first = true;
      const simdjson::dom::object object = element.get_object().value_unsafe();
      for (simdjson::dom::key_value_pair field : object) {
        if (!first) out.push_back(',');
        first = false;
        apihelper::AppendJsonString(&out, field.key, apihelper::JsonEscaping::kStandard);
        out.push_back(':');
        AppendJsonElement(out, field.value);
      }
      out.push_back('}');
      return;
    }
    case element_type::STRING:
      apihelper::AppendJsonString(&out, element.get_string().value_unsafe(),
                                  apihelper::JsonEscaping::kStandard);
      return;
    case element_type::INT64:
      AppendJsonInt(out, element.get_int64().value_unsafe());
      return;
    // simdjson uses this type only for integers above the int64 range, such as
    // 9223372036854775808.
    case element_type::UINT64:
      absl::StrAppend(&out, element.get_uint64().value_unsafe());
      return;
    case element_type::DOUBLE:
      // The parser only produces finite doubles.
      apihelper::AppendJsonNumber(&out, element.get_double().value_unsafe());
      return;
    case element_type::BOOL:
      out.append(element.get_bool().value_unsafe() ? "true" : "false");
      return;
    case element_type::NULL_VALUE:
      out.append("null");
      return;
  }
}

// Only numbers show their value: 42 gives "number 42", while a string gives just "string".
std::string DescribeJsonElement(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY:
      return "array";
    case element_type::OBJECT:
      return "object";
    case element_type::STRING:
      return "string";
    case element_type::BOOL:
      return "boolean";
    case element_type::NULL_VALUE:
      return "null";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: {
      std::string out = "number ";
      AppendJsonElement(out, element);
      return out;
    }
  }
  return "value";
}

}  // namespace json
