// MessagePack encoding of plug-in values, guided by the expected type.
//
// Decoding accepts every form a host may send: null (c0), unknown as any
// extension (refinements are dropped), integers of every width, float32 and
// float64, and numbers as decimal strings; sets are decoded as sets; a value
// of dynamic type arrives as [type JSON (bin or str), value]. Hostile input
// never crashes the decoder: lengths are checked against the remaining bytes
// and nesting is bounded. Errors name the attribute path, never a value.
//
// Encoding emits null as c0, unknown as d4 00 00, integers in their smallest
// form, a float64 only when it holds the number exactly and a decimal string
// otherwise, sets in canonical order, and every attribute of an object type
// (null when the value lacks it).
#ifndef TRELVANE_TFPLUGIN_MSGPACK_H_
#define TRELVANE_TFPLUGIN_MSGPACK_H_

#include <expected>
#include <string>
#include <string_view>

#include "tfplugin/value.h"

namespace tfplugin {

inline constexpr int kMaxValueDepth = 100;

std::expected<Value, std::string> DecodeMsgpack(std::string_view bytes, const Type& type);

// Fails only when `v` cannot be converted to `type`.
std::expected<std::string, std::string> EncodeMsgpack(const Value& v, const Type& type);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_MSGPACK_H_
