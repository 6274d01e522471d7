// Read-only navigation of an untyped JSON value, whichever way it is held:
// parsed (a simdjson element) or as text that was checked but never parsed
// (RawJson::view() of a value kept as text). Reading a member or an element
// of text scans only as far as it needs and allocates nothing, so a walk
// over a large answer costs no parse.
//
// Both ways give the same answers: objects yield their members in text
// order and Member() finds the first one with exactly that key (escapes
// resolved); strings read unescaped; numbers read as the parser reads them.
//
// A view holds no reference: it is valid while the RawJson (or document) it
// came from lives.
#ifndef TRELVANE_JSON_JSON_VIEW_H_
#define TRELVANE_JSON_JSON_VIEW_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/json_scan.h"
#include "simdjson.h"

namespace json {

class JsonView {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  static JsonView Of(simdjson::dom::element element) {
    JsonView v;
    v.element_ = element;
    return v;
  }
  // The value whose text is [begin, end), without white space around it;
  // `index`, when given, lists the large containers of that text.
  static JsonView OfText(const char* begin, const char* end,
                         const scan::ContainerIndex* index = nullptr) {
    JsonView v;
    v.begin_ = begin;
    v.end_ = end;
    v.index_ = index;
    return v;
  }

  Kind kind() const;
  bool is_text() const { return begin_ != nullptr; }
  // For a view of text: the value's text.
  std::string_view text() const { return {begin_, static_cast<size_t>(end_ - begin_)}; }
  // For a parsed view: the element.
  simdjson::dom::element element() const { return element_; }
  // For a view of text: the large containers of that text, or nullptr.
  const scan::ContainerIndex* index() const { return index_; }

  // The value of the first member whose key is exactly `key`, for an object.
  std::optional<JsonView> Member(std::string_view key) const;

  // Calls f(std::string_view key, JsonView value) for each member of an
  // object, in order, while f returns true. Nothing for other kinds. For a
  // view of text that went through every member, returns where the object
  // ends (after its closing brace), else nullptr. The view's own end need
  // only bound the object, so the elements of a list can be read one after
  // another with the end of each found as it is read.
  template <class F>
  const char* ForEachMember(F&& f) const;
  // Calls f(JsonView element) for each element of an array, in order, while
  // f returns true. Nothing for other kinds.
  template <class F>
  void ForEachElement(F&& f) const;

  // The contents of a string; `scratch` holds them when escapes had to be
  // resolved. nullopt for other kinds.
  std::optional<std::string_view> String(std::string& scratch) const;
  // A number that is an integer within the 64-bit range (an integer literal,
  // not 1.0 or 1e3).
  std::optional<int64_t> Int64() const;
  // Any number, as a double.
  std::optional<double> Double() const;
  std::optional<bool> Bool() const;

 private:
  // Text form when begin_ is set, parsed form otherwise.
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  const scan::ContainerIndex* index_ = nullptr;
  simdjson::dom::element element_;
};

template <class F>
const char* JsonView::ForEachMember(F&& f) const {
  if (!is_text()) {
    simdjson::dom::object object;
    if (element_.get_object().get(object) != simdjson::SUCCESS) return nullptr;
    for (simdjson::dom::key_value_pair field : object) {
      if (!f(field.key, Of(field.value))) return nullptr;
    }
    return nullptr;
  }
  if (*begin_ != '{') return nullptr;
  std::string scratch;
  const char* p = scan::SkipSpace(begin_ + 1, end_);
  if (p >= end_) return nullptr;
  if (*p == '}') return p + 1;
  while (p < end_) {
    bool escaped = false;
    const char* key_end = scan::SkipString(p, end_, escaped);
    const std::string_view key = scan::StringContents(p, key_end, escaped, scratch);
    p = scan::SkipSpace(key_end, end_);
    p = scan::SkipSpace(p + 1, end_);  // the colon
    const char* value_end = scan::SkipValue(p, end_, index_);
    if (!f(key, OfText(p, value_end, index_))) return nullptr;
    p = scan::SkipSpace(value_end, end_);
    if (p >= end_) return nullptr;
    if (*p != ',') return *p == '}' ? p + 1 : nullptr;
    p = scan::SkipSpace(p + 1, end_);
  }
  return nullptr;
}

template <class F>
void JsonView::ForEachElement(F&& f) const {
  if (!is_text()) {
    simdjson::dom::array array;
    if (element_.get_array().get(array) != simdjson::SUCCESS) return;
    for (simdjson::dom::element item : array) {
      if (!f(Of(item))) return;
    }
    return;
  }
  if (*begin_ != '[') return;
  const char* p = scan::SkipSpace(begin_ + 1, end_);
  if (p >= end_ || *p == ']') return;
  while (p < end_) {
    const char* value_end = scan::SkipValue(p, end_, index_);
    if (!f(OfText(p, value_end, index_))) return;
    p = scan::SkipSpace(value_end, end_);
    if (p >= end_ || *p != ',') return;
    p = scan::SkipSpace(p + 1, end_);
  }
}

}  // namespace json

#endif  // TRELVANE_JSON_JSON_VIEW_H_
