/*
 * Works out what a resource change will leave in the state and which attributes force a
 * replacement. One pass over the schema settles each top-level value and hands sets of blocks to
 * PlanBlocks, which calls PlanElement per element and is called back by it for nested sets. A
 * second pass compares the result with the prior state, so it has to come after NormalizeBlocks.
 * No state is kept between calls, and environment defaults come through the lookup passed in.
 */
#include "tfplugin/plan.h"

#include <utility>

namespace tfplugin {
namespace {

// A set of blocks forces a replacement when an attribute at any depth inside it does; its
// top-level name then stands for the nested one.
bool ForcesNew(const Attribute& a) {
  if (a.force_new) return true;
  if (a.kind != Kind::kSetOfBlock || !a.elem) return false;
  for (const auto& [name, inner] : *a.elem) {
    if (ForcesNew(inner)) return true;
  }
  return false;
}

Value PlanElement(const Schema& schema, const Value& elem, bool create, const EnvLookup& env);

// Plans the elements of a set of blocks.
Value PlanBlocks(const Attribute& a, const Value& set, bool create, const EnvLookup& env) {
  if (!a.elem || set.IsNull() || !set.IsKnown()) return set;
  Value::Elements out;
  for (const auto& e : set.AsList()) out.push_back(PlanElement(*a.elem, e, create, env));
  return Value::Set(set.type().elem(), std::move(out));
}

// One block element: its null attributes take their defaults; on create,
// computed ones without a default become unknown.
Value PlanElement(const Schema& schema, const Value& elem, bool create, const EnvLookup& env) {
  if (elem.IsNull() || !elem.IsKnown()) return elem;
  Value out = elem;
  for (const auto& [name, a] : schema) {
    Value v = elem.GetAttr(name);
    if (v.IsNull()) {
      if (auto d = DefaultFor(a, env)) {
        out = out.WithAttr(name, std::move(*d));
      } else if (create && PresentedFlags(a).computed) {
        out = out.WithAttr(name, Value::Unknown(v.type()));
      }
    } else if (a.kind == Kind::kSetOfBlock) {
      out = out.WithAttr(name, PlanBlocks(a, v, create, env));
    }
  }
  return out;
}

// Whether `config` sets an attribute that `a` conflicts with.
bool ConflictSet(const Attribute& a, const Value& config) {
  // Reads only the list of `a`: the attribute named there does not give way in return unless it
  // lists `a` too.
  for (const std::string& other : a.conflicts_with) {
    if (Sets(config, other)) return true;
  }
  return false;
}

// Equality as the resource sees it: null and the zero value are the same.
bool SameForResource(const Attribute& a, const Value& x, const Value& y) {
  if (!x.IsKnown() || !y.IsKnown()) return false;  // unknown: will change
  Value zero = ZeroValue(AttributeType(a));
  // Null against an empty set compares two empty sets and is equal.
  return (x.IsNull() ? zero : x) == (y.IsNull() ? zero : y);
}

}  // namespace

Plan PlanChange(const Schema& schema, const Value& prior, const Value& proposed,
                const Value& config, const EnvLookup& env) {
  const Type type = BlockType(schema);
  Plan plan;
  if (proposed.IsNull()) {
    plan.planned = Value::Null(type);
    plan.unchanged = prior.IsNull();
    return plan;
  }
  const bool create = prior.IsNull();
  Value::Attributes attrs;
  for (const auto& [name, a] : schema) {
    Value v = proposed.GetAttr(name);
    const Value c = config.GetAttr(name);
    if (name == "id") {
      // Only the provider sets it (a configuration that does is refused).
      v = create ? Value::Unknown(Type::String()) : prior.GetAttr("id");
    } else if (a.write_only || (c.IsNull() && ConflictSet(a, config))) {
      v = Value::Null(AttributeType(a));
    } else if (c.IsNull()) {
      // The test is on the configuration, not on `v`: on update `v` may still carry the prior
      // value. A domain of "CORP" taken over from the prior state is replaced by the default
      // "LOCAL" once the configuration drops it.
      if (auto d = DefaultFor(a, env)) {
        v = std::move(*d);
      } else if (create && v.IsNull() && PresentedFlags(a).computed && !IsNestedBlock(a)) {
        v = Value::Unknown(AttributeType(a));
      }
    }
    if (a.kind == Kind::kSetOfBlock) v = PlanBlocks(a, v, create, env);
    attrs.emplace(name, std::move(v));
  }
  plan.planned = NormalizeBlocks(schema, Value::ObjectOf(type, std::move(attrs)));

  bool any = false;
  for (const auto& [name, a] : schema) {
    if (name == "id" || !ForcesNew(a)) continue;
    // On create the short circuit lists the name without comparing anything.
    if (create || !SameForResource(a, prior.GetAttr(name), plan.planned.GetAttr(name))) {
      plan.requires_replace.push_back(name);
      any = true;
    }
  }
  if (any) plan.requires_replace.push_back("id");
  plan.unchanged = !create && plan.planned == prior;
  return plan;
}

}  // namespace tfplugin
