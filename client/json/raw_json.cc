#include "json/raw_json.h"

#include <mutex>
#include <new>
#include <utility>

#include "absl/strings/str_cat.h"
#include "json/json_text.h"

namespace json {
namespace raw_json_internal {

using apihelper::Fail;

apihelper::Result<JsonDocument> ParseJsonText(const char* data, size_t size, bool padded,
                                              size_t max_depth) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\n' || data[i] == '\r')) ++i;
  if (size == 0) return Fail("json: no JSON value to decode (the answer body is empty)");
  if (i == size) {
    return Fail(absl::StrCat("json: no JSON value to decode (the answer body holds only ", size,
                             " bytes of white space)"));
  }
  try {
    simdjson::dom::parser parser;
    if (size > parser.max_capacity()) {
      return Fail(
          absl::StrCat("json: a body of ", size, " bytes is larger than the decoder accepts"));
    }
    if (auto err = parser.allocate(size, max_depth); err != simdjson::SUCCESS) {
      return Fail(absl::StrCat("json: ", simdjson::error_message(err)));
    }
    simdjson::dom::element root;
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
  const bool padded = body.capacity() - body.size() >= simdjson::SIMDJSON_PADDING;
  return raw_json_internal::ParseJsonText(body.data(), body.size(), padded, kMaxJsonDepth);
}

apihelper::Result<JsonDocument> ParseJsonDocument(std::string_view text) {
  // A view says nothing about the bytes after its end, so the parser must copy the text into a
  // padded buffer.
  return raw_json_internal::ParseJsonText(text.data(), text.size(), /*padded=*/false,
                                          kMaxJsonDepth);
}

// Shared by all copies of a RawJson, so one parse serves them all; `root` points into `document`,
// which must stay alive with it.
struct RawJson::Text {
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const scan::ContainerIndex> index;
  size_t begin = 0;
  size_t end = 0;
  std::once_flag once;
  JsonDocument document;
  simdjson::dom::element root;
};

RawJson::RawJson() {
  // One shared document holding the JSON null serves every default value.
  static const JsonDocument* const kNull =
      new JsonDocument(*ParseJsonDocument(std::string_view("null")));
  // The static pointer is never deleted, so the null document stays valid even for values
  // destroyed during program exit.
  document_ = *kNull;
  element_ = document_->root();
}

RawJson RawJson::FromText(std::shared_ptr<const std::string> text, size_t begin, size_t end,
                          std::shared_ptr<const scan::ContainerIndex> index) {
  RawJson v;
  // Once text_ is set, the accessors ignore the null document that the default constructor put in
  // place.
  v.text_ = std::make_shared<Text>();
  v.text_->text = std::move(text);
  v.text_->index = std::move(index);
  v.text_->begin = begin;
  v.text_->end = end;
  return v;
}

const RawJson::Text& RawJson::Parsed() const {
  Text& t = *text_;
  // If the parse throws, the flag stays unset and the next call tries again.
  std::call_once(t.once, [&t] {
    // Parsed where it lies when the parser's padding fits inside the buffer
    // after it; the bytes there do not matter.
    const bool padded = t.end + simdjson::SIMDJSON_PADDING <= t.text->capacity();
    auto document = raw_json_internal::ParseJsonText(t.text->data() + t.begin, t.end - t.begin,
                                                     padded, kMaxJsonDepth);
    // The text was checked before it was kept, so only memory can fail here.
    if (!document) throw std::bad_alloc();
    t.document = std::move(*document);
    t.root = t.document->root();
  });
  return t;
}

simdjson::dom::element RawJson::element() const { return text_ ? Parsed().root : element_; }

const JsonDocument& RawJson::document() const { return text_ ? Parsed().document : document_; }

RawJson RawJson::At(simdjson::dom::element inner) const { return RawJson(document(), inner); }

JsonView RawJson::view() const {
  if (!text_) return JsonView::Of(element_);
  const char* data = text_->text->data();
  // The index describes the whole text, so it is passed on unchanged however small this value's
  // range is.
  return JsonView::OfText(data + text_->begin, data + text_->end, text_->index.get());
}

RawJson RawJson::Sub(const JsonView& inner) const {
  // A view of a parsed element has no text offsets, so it is tied to the document instead, which
  // for a value held as text means parsing it.
  if (!text_ || !inner.is_text()) return RawJson(document(), inner.element());
  // Valid only if `inner` points into this same buffer: a view starting 120 bytes in and 30 long
  // becomes [120,150).
  const size_t begin = static_cast<size_t>(inner.text().data() - text_->text->data());
  return FromText(text_->text, begin, begin + inner.text().size(), text_->index);
}

apihelper::Result<RawJson> RawJson::Parse(std::string_view json) {
  auto doc = ParseJsonDocument(json);
  if (!doc) return std::unexpected(doc.error());
  // The root is taken before the move, which leaves *doc empty.
  auto root = (*doc)->root();
  return RawJson(std::move(*doc), root);
}

std::string RawJson::ToJson() const {
  std::string out;
  // A value held as text is parsed here too, so the result is compact whatever spacing the source
  // had, and std::bad_alloc can escape.
  AppendJsonElement(out, element());
  return out;
}

}  // namespace json
