// JSON encoding of plug-in values (DynamicValue.json and stored raw states),
// guided by the expected type. Numbers keep arbitrary precision. A value of
// dynamic type is {"value": V, "type": T}. JSON cannot hold unknown values or
// infinities.
//
// Decoding follows the host's own lenient rules: missing object attributes
// become null, and strings convert to numbers and bools (and numbers and
// bools to strings) where the type asks for them. Errors name the attribute
// path, never a value.
#ifndef TRELVANE_TFPLUGIN_JSON_VALUE_H_
#define TRELVANE_TFPLUGIN_JSON_VALUE_H_

#include <expected>
#include <string>
#include <string_view>

#include "tfplugin/value.h"

namespace tfplugin {

struct JsonDecodeOptions {
  // Skip object members the type does not have (a stored state may still
  // hold attributes that were since removed from the schema).
  bool ignore_unknown_attributes = false;
};

std::expected<Value, std::string> DecodeJsonValue(std::string_view bytes, const Type& type,
                                                  JsonDecodeOptions options = {});

// Fails for unknown values, infinities and values not convertible to `type`.
std::expected<std::string, std::string> EncodeJsonValue(const Value& v, const Type& type);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_JSON_VALUE_H_
