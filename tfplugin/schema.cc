#include "tfplugin/schema.h"

#include <cstdlib>
#include <utility>

namespace tfplugin {
namespace {

Value ScalarValue(const Scalar& s) {
  if (const auto* str = std::get_if<std::string>(&s)) return Value::String(*str);
  if (const auto* i = std::get_if<int64_t>(&s)) return Value::Int(*i);
  return Value::Bool(std::get<bool>(s));
}

// The scalar converted to the attribute's type, if it converts.
std::optional<Value> Typed(const Value& v, const Attribute& a) {
  auto c = Convert(v, AttributeType(a));
  if (!c) return std::nullopt;
  return std::move(*c);
}

}  // namespace

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

Type AttributeType(const Attribute& a) {
  switch (a.kind) {
    case Kind::kString:
      return Type::String();
    case Kind::kInt:
      return Type::Number();
    case Kind::kBool:
      return Type::Bool();
    case Kind::kSetOfString:
      return Type::Set(Type::String());
    case Kind::kMapOfString:
      return Type::Map(Type::String());
    case Kind::kSetOfBlock:
      return Type::Set(a.elem ? BlockType(*a.elem) : Type::Object({}));
    case Kind::kListOfBlock:
      return Type::List(a.elem ? BlockType(*a.elem) : Type::Object({}));
  }
  return Type::Dynamic();
}

Type BlockType(const Schema& schema) {
  Type::Attributes attrs;
  for (const auto& [name, a] : schema) attrs.emplace(name, AttributeType(a));
  return Type::Object(std::move(attrs));
}

Schema WithImplicitId(Schema schema) {
  if (!schema.contains("id")) schema.emplace("id", Attribute::String().Optional().Computed());
  return schema;
}

Flags PresentedFlags(const Attribute& a) {
  if (a.default_value.has_value() || a.env_fallback.has_value()) return {false, true, true};
  if (a.required) return {true, false, false};
  if (a.computed) return {false, a.optional, true};
  return {false, true, false};
}

bool IsNestedBlock(const Attribute& a) {
  if (a.kind != Kind::kSetOfBlock) return false;
  Flags f = PresentedFlags(a);
  return !(f.computed && !f.optional);
}

std::optional<Value> DefaultFor(const Attribute& a, const EnvLookup& env) {
  if (a.env_fallback.has_value()) {
    for (const auto& name : a.env_vars) {
      std::optional<std::string> v = env ? env(name) : std::nullopt;
      if (v && !v->empty()) {
        if (auto typed = Typed(Value::String(*v), a)) return typed;
      }
    }
    return Typed(ScalarValue(*a.env_fallback), a);
  }
  if (a.default_value.has_value()) return Typed(ScalarValue(*a.default_value), a);
  return std::nullopt;
}

Value NormalizeBlocks(const Schema& schema, const Value& obj) {
  if (obj.IsNull() || !obj.IsKnown()) return obj;
  Value out = obj;
  for (const auto& [name, a] : schema) {
    if (a.kind != Kind::kSetOfBlock || !a.elem) continue;
    Value v = obj.GetAttr(name);
    const Type t = AttributeType(a);
    if (v.IsNull()) {
      if (IsNestedBlock(a)) out = out.WithAttr(name, Value::Set(t.elem(), {}));
      continue;
    }
    if (!v.IsKnown()) continue;
    Value::Elements elems;
    for (const auto& e : v.AsList()) elems.push_back(NormalizeBlocks(*a.elem, e));
    out = out.WithAttr(name, Value::Set(t.elem(), std::move(elems)));
  }
  return out;
}

}  // namespace tfplugin
