/*
 * Translates a schema into value types and host-facing flags, and applies the schema's rules to
 * configuration and state objects. AttributeType and BlockType call each other to build nested
 * object types. PresentedFlags is the one place that settles required, optional and computed;
 * IsNestedBlock is derived from it, and through that so is whether an absent block set becomes
 * empty or stays null. The checks append to the caller's Diagnostics and return nothing, so
 * several can run over one configuration and report together.
 */
#include "tfplugin/schema.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "absl/strings/str_cat.h"
#include "tfplugin/host.h"

namespace tfplugin {
namespace {

// Tries string, then integer; what remains must be a bool, since std::get throws for another
// alternative.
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

// Whether `config` sets `name` to a value known already.
bool SetsKnown(const Value& config, std::string_view name) {
  // Sets comes first so that GetAttr is not reached when `config` itself is null.
  return Sets(config, name) && config.GetAttr(name).IsKnown();
}

// Whether `a` lists `other` among the attributes it conflicts with.
bool Lists(const Attribute& a, std::string_view other) {
  return std::find(a.conflicts_with.begin(), a.conflicts_with.end(), other) !=
         a.conflicts_with.end();
}

}  // namespace

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string and a string_view need not be one, hence the copy. A
    // variable set to nothing comes back as "", not nullopt; DefaultFor is what skips empty
    // values.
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
      // A block attribute without an element schema gets an object type with no attributes, so the
      // null pointer is not followed.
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

// An `id` the resource defines itself is kept with its own flags.
Schema WithImplicitId(Schema schema) {
  if (!schema.contains("id")) schema.emplace("id", Attribute::String().Computed());
  return schema;
}

// The order of the tests decides. Write-only comes first, so a default cannot make such an
// attribute computed. A default comes before `required`, so a required attribute with one is
// presented as {false, true, true}. `required` in turn wins over `computed`.
Flags PresentedFlags(const Attribute& a) {
  if (a.write_only) return {a.required, !a.required, false};
  if (a.default_value.has_value() || a.env_fallback.has_value()) return {false, true, true};
  if (a.required) return {true, false, false};
  if (a.computed) return {false, a.optional, true};
  return {false, true, false};
}

// A set of blocks flagged only computed gives {false, false, true} and is a plain attribute; one
// that is optional and computed is still a block. Lists of blocks are never nested blocks here.
bool IsNestedBlock(const Attribute& a) {
  if (a.kind != Kind::kSetOfBlock) return false;
  Flags f = PresentedFlags(a);
  return !(f.computed && !f.optional);
}

// A variable whose text does not convert is passed over like an empty one: for an integer with
// variables holding "abc" and "5", the result is 5. An environment default hides `default_value`,
// and an empty `env` function goes straight to the fallback.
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

bool Sets(const Value& config, std::string_view name) {
  return !config.IsNull() && !config.GetAttr(name).IsNull();
}

void CheckConflicts(const Schema& schema, const Value& config, Diagnostics& diags) {
  for (const auto& [name, a] : schema) {
    for (const std::string& other : a.conflicts_with) {
      // Each pair once, in name order, when both sides list each other.
      if (auto back = schema.find(other);
          other < name && back != schema.end() && Lists(back->second, name))
        continue;
      // If either side is null or still unknown there is no verdict yet.
      if (!SetsKnown(config, name) || !SetsKnown(config, other)) continue;
      diags.push_back(Error(absl::StrCat("Conflicting ", name, " and ", other),
                            absl::StrCat(name, " and ", other,
                                         " say the same thing in two ways; set only one of them."),
                            name));
    }
  }
}

void CheckComputedOnly(const Schema& schema, const Value& config, Diagnostics& diags) {
  for (const auto& [name, a] : schema) {
    const Flags f = PresentedFlags(a);
    // Uses Sets, not SetsKnown: an unknown value is refused too, because whatever it turns out to
    // be, the configuration may not supply it.
    if (!f.computed || f.optional || f.required || IsNestedBlock(a) || !Sets(config, name))
      continue;
    diags.push_back(Error(absl::StrCat(name, " cannot be set"),
                          absl::StrCat(name,
                                       " is set by the provider, never by the configuration: "
                                       "remove it from the resource block."),
                          name));
  }
}

Value WithoutWriteOnly(const Schema& schema, const Value& obj) {
  if (obj.IsNull() || !obj.IsKnown()) return obj;
  Value out = obj;
  for (const auto& [name, a] : schema) {
    if (a.write_only && !obj.GetAttr(name).IsNull())
      out = out.WithAttr(name, Value::Null(AttributeType(a)));
  }
  return out;
}

void RefuseWriteOnly(const Schema& schema, const Value& config, Diagnostics& diags) {
  for (const auto& [name, a] : schema) {
    if (!a.write_only || !SetsKnown(config, name)) continue;
    // The attribute it conflicts with, named on either side.
    std::string twin = a.conflicts_with.empty() ? "" : a.conflicts_with.front();
    // Runs only when the attribute lists no conflict itself, and stops at the first one that lists
    // it. In the schema tests `d_wo` lists nothing, and the scan finds `c`.
    for (auto it = schema.begin(); twin.empty() && it != schema.end(); ++it) {
      if (Lists(it->second, name)) twin = it->first;
    }
    const std::string version = absl::StrCat(kWriteOnlyHost.major, ".", kWriteOnlyHost.minor);
    std::string instead;
    if (!twin.empty()) {
      // Starts with a comma because it continues the sentence "Run Terraform ... or later". The
      // schema test cuts the twin's name out between "give the value as " and the next comma, so
      // keep that wording in step.
      instead = absl::StrCat(", or give the value as ", twin,
                             ", which the state keeps (protect the state then)");
    }
    diags.push_back(
        Error(absl::StrCat(name, " needs Terraform ", version, " or later"),
              absl::StrCat(name,
                           " is write-only: its value is sent to the provider and never kept in "
                           "a plan or the state. Terraform ",
                           version,
                           " and later can hold such a value; this Terraform cannot (it does not "
                           "offer write-only arguments), and would store it in the state. Run "
                           "Terraform ",
                           version, " or later", instead, "."),
              name));
  }
}

// Works on a copy and recurses into each element, so a block set missing inside a block becomes
// empty as well. Null or unknown objects come back unchanged, which also ends the recursion for
// such elements.
Value NormalizeBlocks(const Schema& schema, const Value& obj) {
  if (obj.IsNull() || !obj.IsKnown()) return obj;
  Value out = obj;
  for (const auto& [name, a] : schema) {
    if (a.kind != Kind::kSetOfBlock || !a.elem) continue;
    Value v = obj.GetAttr(name);
    const Type t = AttributeType(a);
    if (v.IsNull()) {
      // A computed-only set is an attribute to the host, so its null is kept.
      if (IsNestedBlock(a)) out = out.WithAttr(name, Value::Set(t.elem(), {}));
      continue;
    }
    // An unknown set has no elements to walk and must stay unknown.
    if (!v.IsKnown()) continue;
    Value::Elements elems;
    for (const auto& e : v.AsList()) elems.push_back(NormalizeBlocks(*a.elem, e));
    out = out.WithAttr(name, Value::Set(t.elem(), std::move(elems)));
  }
  return out;
}

}  // namespace tfplugin
