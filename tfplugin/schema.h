// How a provider author's Schema maps onto values: attribute types, the flags
// the host sees, defaults and environment defaults, and the shape rules of
// nested blocks.
#ifndef TRELVANE_TFPLUGIN_SCHEMA_H_
#define TRELVANE_TFPLUGIN_SCHEMA_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tfplugin/diagnostics.h"
#include "tfplugin/resource.h"
#include "tfplugin/value.h"

namespace tfplugin {

// The process environment (EnvLookup is declared in resource.h).
EnvLookup ProcessEnv();

// The value type of one attribute (kInt is a number, kSetOfBlock a set and
// kListOfBlock a list of objects of the element schema).
Type AttributeType(const Attribute& a);
// The object type of a block: one attribute per schema entry.
Type BlockType(const Schema& schema);

// A resource's schema as the host sees it: `id` is a computed string unless
// the resource defines it, so that a configuration cannot set it.
Schema WithImplicitId(Schema schema);

// The flags presented to the host. An attribute with a default value or an
// environment default is optional+computed (it always has a value, so the
// host must not insist on it, and planning the default is then allowed);
// a write-only attribute is never computed; an attribute with no flag at
// all counts as optional.
struct Flags {
  bool required = false;
  bool optional = false;
  bool computed = false;
};
Flags PresentedFlags(const Attribute& a);

// Whether the attribute is presented as a nested block (a set of blocks
// that is not computed-only).
bool IsNestedBlock(const Attribute& a);

// The value an attribute takes when the configuration leaves it null: the
// environment default (first listed variable that is set and not empty, else
// the fallback) or the default value. nullopt when it has neither.
std::optional<Value> DefaultFor(const Attribute& a, const EnvLookup& env);

// Whether `config` sets `name`: a value that is not null (unknown counts).
bool Sets(const Value& config, std::string_view name);

// Adds an error for every two top-level attributes that `config` sets to
// known values although one conflicts with the other (an unknown value is
// judged once it is known).
void CheckConflicts(const Schema& schema, const Value& config, Diagnostics& diags);

// Adds an error for every top-level attribute that only the provider sets
// (computed, neither optional nor required: `id`, say) and that `config`
// sets all the same; the host leaves that check to the provider.
void CheckComputedOnly(const Schema& schema, const Value& config, Diagnostics& diags);

// `obj` (an object of BlockType(schema), or null) with every write-only
// attribute null.
Value WithoutWriteOnly(const Schema& schema, const Value& obj);

// For a host that cannot take write-only values: adds an error for every
// write-only attribute that `config` sets to a known value, naming the
// attribute, the host version it needs and, when it has one, the attribute
// it conflicts with, which takes the value the usual way.
void RefuseWriteOnly(const Schema& schema, const Value& config, Diagnostics& diags);

// Returns `obj` (an object of BlockType(schema)) with every null nested block
// set replaced by an empty set, at every depth: the host requires empty, not
// null, for absent blocks.
Value NormalizeBlocks(const Schema& schema, const Value& obj);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_SCHEMA_H_
