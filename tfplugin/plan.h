// Planning a resource change on plain values: what the planned state is and
// which attributes force a replacement.
#ifndef TRELVANE_TFPLUGIN_PLAN_H_
#define TRELVANE_TFPLUGIN_PLAN_H_

#include <string>
#include <vector>

#include "tfplugin/diagnostics.h"
#include "tfplugin/resource.h"
#include "tfplugin/schema.h"
#include "tfplugin/value.h"

namespace tfplugin {

struct Plan {
  Value planned;
  // Top-level attribute names whose change forces a replacement.
  std::vector<std::string> requires_replace;
  // The planned state equals the prior state (no change).
  bool unchanged = false;
  // Errors that refuse the plan (ProviderCore::PlanChange); PlanChange
  // below leaves it empty.
  Diagnostics diags;
};

// Plans a change of a resource whose schema (with `id`) is `schema`, from the
// host's prior state, proposed new state and configuration (nulls for create
// or destroy as the host sends them).
//
// - A null proposed state plans the destroy: planned null.
// - Create (prior null): starts from the proposed state; an attribute the
//   configuration leaves null takes its default or environment default;
//   computed attributes still null become unknown, and so does `id`.
//   Defaults apply inside set-of-block elements too. Every force-new
//   attribute and `id` are listed in requires_replace, as the host ignores
//   that list on create.
// - Update: starts from the proposed state (computed attributes carry their
//   prior values) and keeps the prior `id`; defaults apply where the
//   configuration is null; force-new attributes whose value changed (null and
//   the zero value count as equal) are listed, with `id` when any is.
// - Either way a write-only attribute is planned null, and so is one whose
//   conflicting attribute the configuration sets while it leaves this one
//   null (no default then).
Plan PlanChange(const Schema& schema, const Value& prior, const Value& proposed,
                const Value& config, const EnvLookup& env);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_PLAN_H_
