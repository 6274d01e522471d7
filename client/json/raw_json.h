// Parsed JSON documents and untyped JSON values inside them.
#ifndef TRELVANE_JSON_RAW_JSON_H_
#define TRELVANE_JSON_RAW_JSON_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "apihelper/error.h"
#include "json/json_view.h"
#include "simdjson.h"

namespace json {

// A parsed JSON document. Shared: every RawJson taken from it holds a
// reference, so the document lives as long as the last value taken from it.
using JsonDocument = std::shared_ptr<const simdjson::dom::document>;

// Deepest nesting of arrays and objects that a document may have.
inline constexpr size_t kMaxJsonDepth = 1024;

// Parses `body`. When the string has at least simdjson::SIMDJSON_PADDING
// bytes of spare capacity (as the request layer leaves after the answer), it
// is parsed where it lies; otherwise it is copied into a padded buffer first.
// Errors (texts start with "json: "): an empty or blank body, malformed JSON,
// nesting deeper than kMaxJsonDepth, a body above the parser's 4 GiB limit, or
// running out of memory. Never throws.
apihelper::Result<JsonDocument> ParseJsonDocument(const std::string& body);
apihelper::Result<JsonDocument> ParseJsonDocument(std::string_view text);

namespace raw_json_internal {
// Parses the `size` bytes at `data`, nested at most `max_depth` deep, by the
// rules of ParseJsonDocument. With `padded`, simdjson::SIMDJSON_PADDING
// readable bytes follow them (their content does not matter) and the text is
// parsed where it lies.
apihelper::Result<JsonDocument> ParseJsonText(const char* data, size_t size, bool padded,
                                              size_t max_depth);
}  // namespace raw_json_internal

// An untyped JSON value (any kind, null included) held where it was parsed
// or, for the large elements of a large answer, as the text it was checked
// in: a handle into a shared document or shared text, not a copy. Copying a
// RawJson copies the handle. Writing a record re-encodes the value as
// compact JSON text.
//
// A value held as text is parsed on the first call of element(), document()
// or At() (once, whichever copy asks first; safe from several threads);
// view() and Sub() read the text without parsing it. That parse cannot fail
// on the checked text, but throws std::bad_alloc when memory runs out.
class RawJson {
 public:
  // The JSON null.
  RawJson();
  // `element` must belong to `document`.
  RawJson(JsonDocument document, simdjson::dom::element element)
      : document_(std::move(document)), element_(element) {}

  // The value whose text is [begin, end) of `text`: one JSON value, without
  // white space around it, that scan::Vouch or the parser accepted.
  // `index`, when given, lists the large containers of `text`.
  static RawJson FromText(std::shared_ptr<const std::string> text, size_t begin, size_t end,
                          std::shared_ptr<const scan::ContainerIndex> index = nullptr);

  // Parses `json` into a document of its own.
  static apihelper::Result<RawJson> Parse(std::string_view json);

  simdjson::dom::element element() const;
  const JsonDocument& document() const;
  bool is_null() const { return view().kind() == JsonView::Kind::kNull; }
  bool is_text() const { return text_ != nullptr; }

  // A value inside the same document (for example a child of element()),
  // sharing this value's hold on the document.
  RawJson At(simdjson::dom::element inner) const;

  // Navigation without a parse; valid while this value lives.
  JsonView view() const;
  // The value `inner` (taken from view()) as a RawJson of its own, sharing
  // this value's hold on its text or document.
  RawJson Sub(const JsonView& inner) const;

  // Compact JSON text of the value.
  std::string ToJson() const;

 private:
  struct Text;
  // The parsed form of a value held as text.
  const Text& Parsed() const;

  JsonDocument document_;
  simdjson::dom::element element_;
  std::shared_ptr<Text> text_;  // set for a value held as text
};

}  // namespace json

#endif  // TRELVANE_JSON_RAW_JSON_H_
