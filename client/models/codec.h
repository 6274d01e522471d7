// The JSON codec behind EncodeJson/DecodeJson: one Codec<T> per kind of value
// (string, int64_t, bool, double, absl::Time, enumeration, record, list,
// optional, json::RawJson). Records are written and read through their member
// tables (record.h), so every record follows the same rules.
#ifndef TRELVANE_MODELS_CODEC_H_
#define TRELVANE_MODELS_CODEC_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/time/time.h"
#include "apihelper/ascii.h"
#include "apihelper/json_writer.h"
#include "json/json_split.h"
#include "json/json_text.h"
#include "json/raw_json.h"
#include "models/enum.h"
#include "models/record.h"
#include "simdjson.h"

namespace models::codec {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Where a value being decoded belongs, for error texts: a member of a record,
// an element of a list held by it, or (with `member` empty) the whole answer,
// whose type `record` then names.
struct Where {
  std::string_view record;
  std::string_view member;
  bool element = false;
};

struct DecodeState {
  const json::JsonDocument& document;
  std::string error;
  // Set when the answer was decoded in pieces: the elements that markers name.
  const json::split::Parts* parts = nullptr;

  // Records the error "json: cannot decode <what was found> into <where>
  // (want <want>)" and returns false.
  bool Mismatch(element found, const Where& where, std::string_view want);
};

struct EncodeState {
  std::string out;
  std::optional<std::string> error;
  // The member being written, for error texts.
  std::string_view record;
  std::string_view member;
};

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static std::string Name() { return "string"; }
  static void Encode(EncodeState& s, const std::string& v) {
    apihelper::AppendJsonString(&s.out, v, apihelper::JsonEscaping::kStandard);
  }
  static bool Decode(DecodeState& s, element e, std::string& v, const Where& w) {
    std::string_view text;
    if (e.get_string().get(text) == simdjson::SUCCESS) {
      v.assign(text);
      return true;
    }
    return e.is_null() || s.Mismatch(e, w, "string");
  }
};

template <>
struct Codec<int64_t> {
  static std::string Name() { return "integer"; }
  static void Encode(EncodeState& s, int64_t v) { json::AppendJsonInt(s.out, v); }
  static bool Decode(DecodeState& s, element e, int64_t& v, const Where& w) {
    // Only integer literals within range: 1.5, 1e3 and 2^63 do not fit.
    if (e.type() == element_type::INT64) {
      v = e.get_int64().value_unsafe();
      return true;
    }
    return e.is_null() || s.Mismatch(e, w, "integer");
  }
};

template <>
struct Codec<bool> {
  static std::string Name() { return "boolean"; }
  static void Encode(EncodeState& s, bool v) { s.out.append(v ? "true" : "false"); }
  static bool Decode(DecodeState& s, element e, bool& v, const Where& w) {
    if (e.type() == element_type::BOOL) {
      v = e.get_bool().value_unsafe();
      return true;
    }
    return e.is_null() || s.Mismatch(e, w, "boolean");
  }
};

template <>
struct Codec<double> {
  static std::string Name() { return "number"; }
  static void Encode(EncodeState& s, double v) {
    if (!apihelper::AppendJsonNumber(&s.out, v) && !s.error) {
      s.error = std::string("json: cannot encode ") + (v != v ? "NaN" : "an infinite number") +
                " in member " + std::string(s.member) + " of " + std::string(s.record);
    }
  }
  static bool Decode(DecodeState& s, element e, double& v, const Where& w) {
    if (e.is_number()) {
      v = e.get_double().value_unsafe();
      return true;
    }
    return e.is_null() || s.Mismatch(e, w, "number");
  }
};

template <>
struct Codec<absl::Time> {
  static std::string Name() { return "time"; }
  static void Encode(EncodeState& s, absl::Time v) {
    s.out.push_back('"');
    s.out.append(apihelper::FormatRfc3339(v));
    s.out.push_back('"');
  }
  static bool Decode(DecodeState& s, element e, absl::Time& v, const Where& w) {
    std::string_view text;
    if (e.get_string().get(text) == simdjson::SUCCESS && json::ParseJsonTime(text, &v)) return true;
    return e.is_null() || s.Mismatch(e, w, "RFC 3339 time");
  }
};

template <>
struct Codec<json::RawJson> {
  static std::string Name() { return "JSON value"; }
  static void Encode(EncodeState& s, const json::RawJson& v) {
    json::AppendJsonElement(s.out, v.element());
  }
  static bool Decode(DecodeState& s, element e, json::RawJson& v, const Where&) {
    std::string_view text;
    if (s.parts != nullptr && e.get_string().get(text) == simdjson::SUCCESS) {
      if (const json::RawJson* element = s.parts->Find(text)) {
        v = *element;
        return true;
      }
    }
    v = json::RawJson(s.document, e);
    return true;
  }
};

template <Enumeration E>
struct Codec<E> {
  static std::string Name() { return std::string(EnumTable<E>::kName); }
  static void Encode(EncodeState& s, E v) {
    apihelper::AppendJsonString(&s.out, EnumToWire(v), apihelper::JsonEscaping::kStandard);
  }
  // Never fails: anything but a string (null included) reads as "", which is
  // the first member, as is every unknown string.
  static bool Decode(DecodeState&, element e, E& v, const Where&) {
    std::string_view text;
    if (e.get_string().get(text) != simdjson::SUCCESS) text = {};
    v = EnumFromWire<E>(text);
    return true;
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static std::string Name() { return Codec<T>::Name(); }
  static void Encode(EncodeState& s, const std::optional<T>& v) {
    if (v) {
      Codec<T>::Encode(s, *v);
    } else {
      s.out.append("null");
    }
  }
  static bool Decode(DecodeState& s, element e, std::optional<T>& v, const Where& w) {
    if (e.is_null()) {
      v.reset();
      return true;
    }
    return Codec<T>::Decode(s, e, v.emplace(), w);
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static std::string Name() { return "list of " + Codec<T>::Name(); }
  static void Encode(EncodeState& s, const std::vector<T>& v) {
    s.out.push_back('[');
    for (size_t i = 0; i < v.size(); ++i) {
      if (i != 0) s.out.push_back(',');
      Codec<T>::Encode(s, v[i]);
    }
    s.out.push_back(']');
  }
  static bool Decode(DecodeState& s, element e, std::vector<T>& v, const Where& w) {
    simdjson::dom::array array;
    if (e.get_array().get(array) != simdjson::SUCCESS) {
      if (e.is_null()) {
        v.clear();
        return true;
      }
      return s.Mismatch(e, w, "array");
    }
    Where item_where = w;
    item_where.element = true;
    v.clear();
    v.reserve(array.size());
    for (element item : array) {
      T value{};
      if (!Codec<T>::Decode(s, item, value, item_where)) return false;
      v.push_back(std::move(value));
    }
    return true;
  }
};

// The keys of a record's members, in table order.
template <Record R>
inline constexpr auto kRecordKeys = std::apply(
    [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
    RecordTable<R>::kFields);

template <Record R>
struct Codec<R> {
  static constexpr auto& kFields = RecordTable<R>::kFields;
  static constexpr size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(kFields)>>;

  static std::string Name() { return std::string(RecordTable<R>::kName); }

  static void Encode(EncodeState& s, const R& r) {
    s.out.push_back('{');
    bool first = true;
    std::apply([&](const auto&... f) { (EncodeField(s, r, f, first), ...); }, kFields);
    s.out.push_back('}');
  }

  static bool Decode(DecodeState& s, element e, R& r, const Where& w) {
    simdjson::dom::object object;
    if (e.get_object().get(object) != simdjson::SUCCESS) {
      return e.is_null() || s.Mismatch(e, w, "object");
    }
    // Which members were set from an exactly matching key: a key that only
    // matches ignoring case does not override those.
    std::array<bool, kCount> exact{};
    for (simdjson::dom::key_value_pair field : object) {
      bool is_exact = false;
      const size_t index = Find(field.key, is_exact);
      if (index >= kCount) continue;  // unknown key
      if (!is_exact && exact[index]) continue;
      if (is_exact) exact[index] = true;
      if (!DecodeAt(s, index, field.value, r, std::make_index_sequence<kCount>())) return false;
    }
    return true;
  }

  // The index in the member table of the member that `key` names (exact
  // match first, then ignoring ASCII case), or kCount.
  static size_t Find(std::string_view key, bool& is_exact) {
    constexpr auto& keys = kRecordKeys<R>;
    for (size_t i = 0; i < kCount; ++i) {
      if (keys[i] == key) {
        is_exact = true;
        return i;
      }
    }
    for (size_t i = 0; i < kCount; ++i) {
      if (apihelper::EqualsIgnoreCase(keys[i], key)) return i;
    }
    return kCount;
  }

 private:
  template <class M, Hold H>
  static void EncodeField(EncodeState& s, const R& r, const Field<R, M, H>& f, bool& first) {
    const M& m = r.*f.member;
    if constexpr (H == Hold::kOptional) {
      if (!m) return;
    } else if constexpr (H == Hold::kOmitEmpty) {
      if constexpr (Enumeration<M>) {
        if (m == 0) return;
      } else {
        if (m.empty()) return;
      }
    }
    if (!first) s.out.push_back(',');
    first = false;
    apihelper::AppendJsonString(&s.out, f.key, apihelper::JsonEscaping::kStandard);
    s.out.push_back(':');
    s.record = RecordTable<R>::kName;
    s.member = f.key;
    Codec<M>::Encode(s, m);
  }

  template <size_t... I>
  static bool DecodeAt(DecodeState& s, size_t index, element value, R& r,
                       std::index_sequence<I...>) {
    bool ok = true;
    (void)((I == index ? (ok = DecodeField(s, std::get<I>(kFields), value, r), true) : false) ||
           ...);
    return ok;
  }

  template <class M, Hold H>
  static bool DecodeField(DecodeState& s, const Field<R, M, H>& f, element value, R& r) {
    return Codec<M>::Decode(s, value, r.*f.member, Where{RecordTable<R>::kName, f.key});
  }
};

template <class M>
inline constexpr bool kIsRawJsonList = std::is_same_v<M, std::vector<json::RawJson>> ||
                                       std::is_same_v<M, std::optional<std::vector<json::RawJson>>>;

// Per member of record R: whether it holds a list of untyped values.
template <Record R>
inline constexpr auto kRawJsonLists = std::apply(
    [](const auto&... f) {
      return std::array<bool, sizeof...(f)>{
          kIsRawJsonList<typename std::remove_cvref_t<decltype(f)>::Member>...};
    },
    RecordTable<R>::kFields);

template <class T>
concept Codable = requires(EncodeState& s, const T& v) {
  Codec<T>::Encode(s, v);
};

}  // namespace models::codec

#endif  // TRELVANE_MODELS_CODEC_H_
