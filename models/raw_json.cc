/*
 * Parses JSON text into shared, immutable documents and hands out untyped values as handles into
 * them. Both ParseJsonDocument overloads, and RawJson::Parse through them, end in ParseJsonText,
 * which turns parser errors and failed allocations into error results.
 */
#include "models/raw_json.h"

#include <new>

#include "absl/strings/str_cat.h"
#include "models/json_text.h"

namespace models {
namespace raw_json_internal {

using apihelper::Fail;

apihelper::Result<JsonDocument> ParseJsonText(const char* data, size_t size, bool padded, size_t max_depth) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n' || data[i] == '\r')) ++i;
  // Blank text gets its own message here; `i` serves only this test, and the parser still receives
  // the text from its start.
  if (i == size) {
    return Fail("json: no JSON value to decode (the answer body is empty)");
  }
  try {
    simdjson::dom::parser parser;
    if (size > parser.max_capacity()) {
      return Fail(absl::StrCat("json: a body of ", size, " bytes is larger than the decoder accepts"));
    }
    // Allocating up front puts `max_depth` in force, since the parse call below takes no depth.
    if (auto err = parser.allocate(size, max_depth); err != simdjson::SUCCESS) {
      return Fail(absl::StrCat("json: ", simdjson::error_message(err)));
    }
    simdjson::dom::element root;
    // The parser may read past the end of the text, so unpadded input must be copied into its own
    // padded buffer first.
    if (auto err = parser.parse(data, size, /*realloc_if_needed=*/!padded).get(root);
        err != simdjson::SUCCESS) {
      return Fail(absl::StrCat("json: invalid JSON: ", simdjson::error_message(err)));
    }
    // Keep only the document (tape and strings); the parser's index buffers
    // go when it does.
    auto doc = std::make_shared<simdjson::dom::document>(std::move(parser.doc));
    return JsonDocument(std::move(doc));
  } catch (const std::bad_alloc&) {
    return Fail("json: out of memory while parsing");
  }
}

}  // namespace raw_json_internal

apihelper::Result<JsonDocument> ParseJsonDocument(const std::string& body) {
  // A 1000-byte body in a 1000-byte buffer has no spare room and is copied.
  const bool padded = body.capacity() - body.size() >= simdjson::SIMDJSON_PADDING;
  return raw_json_internal::ParseJsonText(body.data(), body.size(), padded, kMaxJsonDepth);
}

// A view says nothing about the bytes after its end, so this overload has the text copied.
apihelper::Result<JsonDocument> ParseJsonDocument(std::string_view text) {
  return raw_json_internal::ParseJsonText(text.data(), text.size(), /*padded=*/false, kMaxJsonDepth);
}

// The null document is built once, on first use, and never freed, so default values stay usable
// during static destruction.
RawJson::RawJson() {
  // One shared document holding the JSON null serves every default value.
  static const JsonDocument* const kNull = new JsonDocument(*ParseJsonDocument(std::string_view("null")));
  document_ = *kNull;
  element_ = document_->root();
}

apihelper::Result<RawJson> RawJson::Parse(std::string_view json) {
  auto doc = ParseJsonDocument(json);
  if (!doc) return std::unexpected(doc.error());
  // Taken before the move below: argument order is unspecified, so reading the root inside that
  // call could meet an emptied pointer.
  auto root = (*doc)->root();
  return RawJson(std::move(*doc), root);
}

std::string RawJson::ToJson() const {
  std::string out;
  AppendJsonElement(out, element_);
  return out;
}

}  // namespace models
