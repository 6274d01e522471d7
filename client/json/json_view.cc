/*
 * Answers questions about one JSON value from either a parsed element or checked text. Each method
 * branches on is_text() first: the parsed side asks simdjson, the text side looks at the first
 * byte and leaves the rest to the scan functions. A wrong kind gives nullopt, not an error.
 */
#include "json/json_view.h"

namespace json {

using simdjson::dom::element_type;

JsonView::Kind JsonView::kind() const {
  if (!is_text()) {
    switch (element_.type()) {
      case element_type::ARRAY:
        return Kind::kArray;
      case element_type::OBJECT:
        return Kind::kObject;
      case element_type::STRING:
        return Kind::kString;
      case element_type::BOOL:
        return Kind::kBool;
      case element_type::NULL_VALUE:
        return Kind::kNull;
      case element_type::INT64:
      case element_type::UINT64:
      case element_type::DOUBLE:
        return Kind::kNumber;
    }
    return Kind::kNull;
  }
  // One byte is enough because the text is valid JSON without leading space; what remains, a digit
  // or a minus sign, starts a number.
  switch (*begin_) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
    case 'f':
      return Kind::kBool;
    case 'n':
      return Kind::kNull;
    default:
      return Kind::kNumber;
  }
}

std::optional<JsonView> JsonView::Member(std::string_view key) const {
  std::optional<JsonView> found;
  ForEachMember([&](std::string_view k, JsonView value) {
    // Returning true moves on to the next member and false ends the walk, so the first of
    // duplicate keys wins.
    if (k != key) return true;
    found = value;
    return false;
  });
  return found;
}

std::optional<std::string_view> JsonView::String(std::string& scratch) const {
  if (!is_text()) {
    std::string_view s;
    if (element_.get_string().get(s) != simdjson::SUCCESS) return std::nullopt;
    return s;
  }
  if (*begin_ != '"') return std::nullopt;
  bool escaped = false;
  // Called only to set `escaped`; the view already ends where the string does.
  scan::SkipString(begin_, end_, escaped);
  return scan::StringContents(begin_, end_, escaped, scratch);
}

std::optional<int64_t> JsonView::Int64() const {
  if (!is_text()) {
    // An integer above the int64 range has type UINT64, so it gives nullopt rather than wrapping.
    if (element_.type() == element_type::INT64) return element_.get_int64().value_unsafe();
    return std::nullopt;
  }
  if (kind() != Kind::kNumber) return std::nullopt;
  return scan::NumberAsInt64(text());
}

std::optional<double> JsonView::Double() const {
  if (!is_text()) {
    double d = 0;
    // simdjson converts integers here too, so 3 reads as 3.0.
    if (element_.get_double().get(d) != simdjson::SUCCESS) return std::nullopt;
    return d;
  }
  if (kind() != Kind::kNumber) return std::nullopt;
  return scan::NumberAsDouble(text());
}

std::optional<bool> JsonView::Bool() const {
  if (!is_text()) {
    bool b = false;
    if (element_.get_bool().get(b) != simdjson::SUCCESS) return std::nullopt;
    return b;
  }
  if (*begin_ == 't') return true;
  if (*begin_ == 'f') return false;
  return std::nullopt;
}

}  // namespace json
