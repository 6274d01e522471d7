// JSON encoding and decoding of the management API's records, lists of
// records and plain values (see record.h for the member rules and enum.h for
// enumerations).
//
//   auto body = models::EncodeJson(params);                       // Result<std::string>
//   auto result = models::DecodeJson<models::CreateClusterResult>(response.RawBody);
//   auto nodes = models::DecodeJsonList<models::ProtectionSourceNode>(response.RawBody);
//
// Error texts start with "json: " and name the record member that failed
// ("json: cannot decode string into member clusterId of CreateClusterResult
// (want integer)"). None of these throws; running out of memory is an error.
#ifndef TRELVANE_MODELS_JSON_H_
#define TRELVANE_MODELS_JSON_H_

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "apihelper/error.h"
#include "json/json_split.h"
#include "json/raw_json.h"
#include "models/codec.h"
#include "models/enum.h"
#include "models/record.h"

namespace models {

// The JSON text of `value`: a record, a list, a std::optional (null when
// absent), a string, bool, integer, double, time, enumeration or json::RawJson.
// Fails only for a double member holding NaN or an infinity.
template <codec::Codable T>
apihelper::Result<std::string> EncodeJson(const T& value) {
  try {
    codec::EncodeState s;
    codec::Codec<T>::Encode(s, value);
    if (s.error) return apihelper::Fail(std::move(*s.error));
    return std::move(s.out);
  } catch (const std::bad_alloc&) {
    return apihelper::Fail("json: out of memory while encoding");
  }
}

// A reference to nothing is the JSON literal null.
inline apihelper::Result<std::string> EncodeJson(std::nullptr_t) { return std::string("null"); }

template <codec::Codable T>
apihelper::Result<std::string> EncodeJson(const T* value) {
  if (value == nullptr) return std::string("null");
  return EncodeJson(*value);
}

template <codec::Codable T>
apihelper::Result<std::string> EncodeJson(const std::shared_ptr<T>& value) {
  return EncodeJson(static_cast<const T*>(value.get()));
}

inline apihelper::Result<std::string> EncodeJson(const char* text) {
  return EncodeJson(std::string(text));
}

namespace codec {
// Decodes the root of `document` into `out`; `top` names the target type in
// error texts. `parts` holds the documents of pieces parsed on their own.
template <class T>
apihelper::Status DecodeRoot(const json::JsonDocument& document, element root, T& out,
                             const json::split::Parts* parts = nullptr) {
  try {
    DecodeState s{document, {}, parts};
    const std::string top = Codec<T>::Name();
    if (!Codec<T>::Decode(s, root, out, Where{top, {}})) return apihelper::Fail(std::move(s.error));
    return {};
  } catch (const std::bad_alloc&) {
    return apihelper::Fail("json: out of memory while decoding");
  }
}

// Records with a member holding a list of untyped values: the answers whose
// large list elements can be parsed in pieces.
template <class T>
constexpr bool HasRawJsonLists() {
  if constexpr (Record<T>) {
    for (bool b : kRawJsonLists<T>) {
      if (b) return true;
    }
  }
  return false;
}

// Parses `body`, whose root is an `Item` (with `kList`, a list of them), and
// calls decode(document, root, parts) -> Status. A large answer is decoded in
// pieces (json_split.h), keeping its large untyped elements as text: then the
// answer's text is taken from `movable` when given (which is then left
// empty), or copied. Should that way fail anywhere, the answer is parsed and
// decoded whole, so that results and error texts never depend on the way.
// `decode` must start from an empty result each time.
template <class Item, bool kList, class F>
apihelper::Status DecodeAnswer(const std::string& body, std::string* movable,
                               const json::DecodeOptions& options, F&& decode) {
  std::shared_ptr<const std::string> kept;
  if constexpr (HasRawJsonLists<Item>()) {
    if (body.size() >= options.split_body_bytes) {
      const auto found = json::split::FindLargeElements(
          body, kList,
          [](std::string_view key) {
            bool exact = false;
            const size_t index = Codec<Item>::Find(key, exact);
            return index < kRawJsonLists<Item>.size() && kRawJsonLists<Item>[index];
          },
          options.split_element_bytes);
      if (!found.spans.empty()) {
        try {
          if (movable != nullptr) {
            kept = std::make_shared<const std::string>(std::move(*movable));
          } else {
            auto copy = std::make_shared<std::string>();
            copy->reserve(body.size() + simdjson::SIMDJSON_PADDING);
            copy->assign(body);
            kept = std::move(copy);
          }
        } catch (const std::bad_alloc&) {
          return apihelper::Fail("json: out of memory while decoding");
        }
        if (auto split = json::split::Split(kept, found)) {
          if (auto status = decode(split->rest, split->rest->root(), split->parts.get()))
            return status;
        }
      }
    }
  }
  auto document = json::ParseJsonDocument(kept != nullptr ? *kept : body);
  if (!document) return std::unexpected(std::move(document.error()));
  return decode(*document, (*document)->root(), nullptr);
}
}  // namespace codec

namespace codec {
template <class T>
apihelper::Result<std::shared_ptr<T>> DecodeRecordAnswer(const std::string& body,
                                                         std::string* movable,
                                                         const json::DecodeOptions& options) {
  std::shared_ptr<T> out;
  auto status =
      DecodeAnswer<T, false>(body, movable, options,
                             [&](const json::JsonDocument& document, element root,
                                 const json::split::Parts* parts) -> apihelper::Status {
                               out.reset();
                               if (root.is_null()) return {};
                               try {
                                 out = std::make_shared<T>();
                               } catch (const std::bad_alloc&) {
                                 return apihelper::Fail("json: out of memory while decoding");
                               }
                               return DecodeRoot(document, root, *out, parts);
                             });
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

template <class T>
apihelper::Result<std::vector<T>> DecodeListAnswer(const std::string& body, std::string* movable,
                                                   const json::DecodeOptions& options) {
  std::vector<T> out;
  auto status = DecodeAnswer<T, true>(
      body, movable, options,
      [&](const json::JsonDocument& document, element root, const json::split::Parts* parts) {
        out.clear();
        return DecodeRoot(document, root, out, parts);
      });
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}
}  // namespace codec

// Decodes an answer body. The JSON literal null gives nullptr; an empty body,
// malformed JSON or a member of the wrong kind is an error. When the result
// holds json::RawJson members it keeps the parsed document(s), or the answer's text,
// alive; otherwise they are gone when this returns. `body` is parsed where it
// lies when it has simdjson::SIMDJSON_PADDING bytes of spare capacity. A body
// handed over as an rvalue may be kept by the result instead of copied (it is
// left empty then). `options` only decide how a large answer is held in
// memory (json_split.h), never the result.
template <class T>
apihelper::Result<std::shared_ptr<T>> DecodeJson(const std::string& body,
                                                 const json::DecodeOptions& options = {}) {
  return codec::DecodeRecordAnswer<T>(body, nullptr, options);
}
template <class T>
apihelper::Result<std::shared_ptr<T>> DecodeJson(std::string&& body,
                                                 const json::DecodeOptions& options = {}) {
  return codec::DecodeRecordAnswer<T>(body, &body, options);
}

// Decodes an answer body that is a JSON array; null gives an empty list.
template <class T>
apihelper::Result<std::vector<T>> DecodeJsonList(const std::string& body,
                                                 const json::DecodeOptions& options = {}) {
  return codec::DecodeListAnswer<T>(body, nullptr, options);
}
template <class T>
apihelper::Result<std::vector<T>> DecodeJsonList(std::string&& body,
                                                 const json::DecodeOptions& options = {}) {
  return codec::DecodeListAnswer<T>(body, &body, options);
}

// Decodes an untyped value (for example a child node) into a typed one, by
// the same rules. The result shares `value`'s document where it holds
// json::RawJson members.
template <class T>
apihelper::Result<T> DecodeJsonValue(const json::RawJson& value) {
  T out{};
  if (auto status = codec::DecodeRoot(value.document(), value.element(), out); !status) {
    return std::unexpected(status.error());
  }
  return out;
}

}  // namespace models

#endif  // TRELVANE_MODELS_JSON_H_
