// Feeds arbitrary bytes to the plug-in value decoders (msgpack and JSON) with
// a range of expected types, and checks that whatever decodes also encodes,
// and that the encoded form is stable when decoded and encoded again.
//
// Input layout: byte 0 picks the codec (bit 0) and the type (bits 1-7, an
// index into a table; the last entry means "the type's JSON follows, up to a
// NUL byte"); the remaining bytes are the encoded value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tfplugin/json_value.h"
#include "tfplugin/msgpack.h"
#include "tfplugin/value.h"

namespace {

using tfplugin::Type;

const std::vector<Type>& Types() {
  static const std::vector<Type>* types = [] {
    const Type rule = Type::Object({{"port", Type::Number()}, {"proto", Type::String()}});
    return new std::vector<Type>{
        Type::String(),
        Type::Number(),
        Type::Bool(),
        Type::Dynamic(),
        Type::List(Type::String()),
        Type::Set(Type::Number()),
        Type::Set(Type::String()),
        Type::Map(Type::Dynamic()),
        Type::Tuple({Type::String(), Type::Number()}),
        Type::Object({{"id", Type::String()},
                      {"rule", Type::Set(rule)},
                      {"labels", Type::Map(Type::String())},
                      {"any", Type::Dynamic()},
                      {"size", Type::Number()}}),
    };
  }();
  return *types;
}

[[noreturn]] void Fail() { std::abort(); }

void CheckMsgpack(const tfplugin::Value& v, const Type& t) {
  auto once = tfplugin::EncodeMsgpack(v, t);
  if (!once) Fail();  // a decoded value always conforms to its type
  auto back = tfplugin::DecodeMsgpack(*once, t);
  if (!back) Fail();
  auto twice = tfplugin::EncodeMsgpack(*back, t);
  if (!twice || *twice != *once) Fail();
}

void CheckJson(const tfplugin::Value& v, const Type& t) {
  auto once = tfplugin::EncodeJsonValue(v, t);
  if (!once) return;  // unknowns and infinities have no JSON form
  auto back = tfplugin::DecodeJsonValue(*once, t);
  if (!back) Fail();
  auto twice = tfplugin::EncodeJsonValue(*back, t);
  if (!twice || *twice != *once) Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool json = data[0] & 1;
  const size_t pick = (data[0] >> 1) % (Types().size() + 1);
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  Type type;
  if (pick < Types().size()) {
    type = Types()[pick];
  } else {
    size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) return 0;
    auto t = Type::FromJson(rest.substr(0, nul));
    if (!t) return 0;
    type = *t;
    rest.remove_prefix(nul + 1);
  }

  if (json) {
    auto v = tfplugin::DecodeJsonValue(rest, type);
    if (v) {
      CheckJson(*v, type);
      CheckMsgpack(*v, type);
    }
  } else {
    auto v = tfplugin::DecodeMsgpack(rest, type);
    if (v) {
      CheckMsgpack(*v, type);
      CheckJson(*v, type);
    }
  }
  return 0;
}
