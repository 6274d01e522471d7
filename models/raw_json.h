// Parsed JSON documents and untyped JSON values inside them.
#ifndef TRELVANE_MODELS_RAW_JSON_H_
#define TRELVANE_MODELS_RAW_JSON_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "apihelper/error.h"
#include "simdjson.h"

namespace models {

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
apihelper::Result<JsonDocument> ParseJsonText(const char* data, size_t size, bool padded, size_t max_depth);
}  // namespace raw_json_internal

// An untyped JSON value (any kind, null included) held where it was parsed:
// a handle into a shared document, not a copy. Copying a RawJson copies the
// handle. Writing a record re-encodes the value as compact JSON text.
class RawJson {
 public:
  // The JSON null.
  RawJson();
  // `element` must belong to `document`.
  RawJson(JsonDocument document, simdjson::dom::element element)
      : document_(std::move(document)), element_(element) {}

  // Parses `json` into a document of its own.
  static apihelper::Result<RawJson> Parse(std::string_view json);

  simdjson::dom::element element() const { return element_; }
  const JsonDocument& document() const { return document_; }
  bool is_null() const { return element_.is_null(); }

  // A value inside the same document (for example a child of element()),
  // sharing this value's hold on the document.
  RawJson At(simdjson::dom::element inner) const { return RawJson(document_, inner); }

  // Compact JSON text of the value.
  std::string ToJson() const;

 private:
  JsonDocument document_;
  simdjson::dom::element element_;
};

}  // namespace models

#endif  // TRELVANE_MODELS_RAW_JSON_H_
