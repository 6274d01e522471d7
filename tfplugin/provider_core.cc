/*
 * Runs a provider's callbacks and validators on plain values and turns the outcome into states,
 * private data and diagnostics. The constructor derives a schema and object type for each resource
 * and data source; Find and FindDataSource hand out these entries, which the other calls take as
 * their first argument. Configure must succeed before Read, Apply, Import or ReadDataSource
 * reaches a callback. Each of them takes its own reference to the meta value under the lock, then
 * wraps its input in a ResourceDataImpl, runs the callback through Run and collects errors with
 * AddResult.
 */
#include "tfplugin/provider_core.h"

#include <exception>
#include <optional>
#include <utility>

#include "absl/strings/str_cat.h"
#include "tfplugin/host.h"
#include "tfplugin/integer_check.h"
#include "tfplugin/json_value.h"
#include "tfplugin/resource_data.h"
#include "tfplugin/str.h"

namespace tfplugin {
namespace {

// Runs a callback; an exception it throws becomes its error (the exception's
// text as the detail), so that the state it wrote before is still returned to
// the host.
CallbackResult Run(const Callback& cb, ResourceData& data, const Meta& meta) {
  // A missing callback counts as success and leaves `data` as it was built.
  if (!cb) return Ok();
  try {
    return cb(data, meta);
  } catch (const std::exception& e) {
    return Fail("internal error in the resource", e.what());
  } catch (...) {
    return Fail("internal error in the resource");
  }
}

// Errors recorded in `data` are reported even when `r` is a success. `r` stays a success then, so
// a test of `r` and a test of HasError on the diagnostics can give different answers.
void AddResult(const CallbackResult& r, const ResourceDataImpl& data, Diagnostics* diags) {
  diags->insert(diags->end(), r.warnings().begin(), r.warnings().end());
  if (!r) diags->push_back(Error(r.error().summary, r.error().detail));
  for (const auto& e : data.errors()) diags->push_back(Error(e));
}

// A create or update that succeeded but left no object (its closing read
// found nothing) must not answer null without an error: the host would
// report a fault of the provider ("Root object was present, but now
// absent"). Either way nothing new is stored; this says what happened.
Diagnostic NotFoundAfterApply(bool update) {
  return Error(
      update ? "Resource not found after its update" : "Resource not found after its creation",
      absl::StrCat(
          "The provider finished the ", update ? "update" : "create",
          " without an error, but the resource could not be found afterwards, so it is not "
          "stored in the state. The provider's log tells why; the next plan proposes to create "
          "it again."));
}

// Runs a validator, if there is one; an exception it throws becomes an
// error.
void RunValidator(const Validator& validate, const Value& config, Diagnostics& diags) {
  if (!validate) return;
  try {
    validate(config, diags);
  } catch (const std::exception& e) {
    // What the validator added to `diags` before it threw stays there, ahead of this error.
    diags.push_back(Error("Internal error while validating the configuration", e.what()));
  }
}

// A block as a callback reads it: `config` (an object of `type`) with its
// unknown values null, every null attribute given its default or environment
// default, and absent blocks empty.
Value Filled(const Schema& schema, const Type& type, const Value& config, const EnvLookup& env) {
  // Unknowns become null first, so a default also stands in for a value that is not known yet.
  const Value given = UnknownsToNull(config);
  Value::Attributes attrs;
  for (const auto& [name, a] : schema) {
    Value v = given.GetAttr(name);
    if (v.IsNull()) {
      if (auto d = DefaultFor(a, env)) v = std::move(*d);
    }
    attrs.emplace(name, std::move(v));
  }
  return NormalizeBlocks(schema, Value::ObjectOf(type, std::move(attrs)));
}

Diagnostic NotConfigured() {
  return Error(
      "The provider is not configured",
      "The provider's configuration has not been applied yet, so resources cannot be managed.");
}

}  // namespace

// `provider_type_` is built from `def_`, not from the moved-from parameter, which works because
// `def_` is declared before it.
ProviderCore::ProviderCore(ProviderDef def, EnvLookup env)
    : def_(std::move(def)), env_(std::move(env)), provider_type_(BlockType(def_.schema)) {
  for (const auto& [name, r] : def_.resources) {
    ResourceType rt;
    // Points into `def_`, which lives as long as this object and is not changed after
    // construction. The class cannot be copied, so no copy ends up with pointers into another
    // object's definition.
    rt.resource = &r;
    rt.schema = WithImplicitId(r.schema);
    rt.type = BlockType(rt.schema);
    rt.name = name;
    types_.emplace(name, std::move(rt));
  }
  for (const auto& [name, ds] : def_.data_sources) {
    DataSourceType dt;
    dt.source = &ds;
    dt.schema = WithImplicitId(ds.schema);
    dt.type = BlockType(dt.schema);
    dt.name = name;
    data_source_types_.emplace(name, std::move(dt));
  }
}

// The map is filled only in the constructor, so the returned pointer stays valid for the life of
// this object and needs no lock. Its transparent comparator lets the search run on the string_view
// itself.
const ProviderCore::ResourceType* ProviderCore::Find(std::string_view type_name) const {
  auto it = types_.find(type_name);
  return it == types_.end() ? nullptr : &it->second;
}

Diagnostic ProviderCore::UnknownResourceType(std::string_view type_name) {
  return Error(absl::StrCat("Unsupported resource type \"", Sv(type_name), "\""),
               absl::StrCat("This provider has no resource type named \"", Sv(type_name), "\"."));
}

const ProviderCore::DataSourceType* ProviderCore::FindDataSource(std::string_view type_name) const {
  auto it = data_source_types_.find(type_name);
  return it == data_source_types_.end() ? nullptr : &it->second;
}

Diagnostic ProviderCore::UnknownDataSourceType(std::string_view type_name) {
  return Error(absl::StrCat("Unsupported data source \"", Sv(type_name), "\""),
               absl::StrCat("This provider has no data source named \"", Sv(type_name), "\"."));
}

// No check stops the ones after it, so one call reports the problems of all of them, and the
// resource's validator must cope with a configuration that already failed an earlier check.
Diagnostics ProviderCore::Validate(const ResourceType& rt, const Value& config,
                                   bool write_only_allowed) const {
  Diagnostics diags;
  CheckIntegers(rt.schema, config, diags);
  CheckComputedOnly(rt.schema, config, diags);
  CheckConflicts(rt.schema, config, diags);
  if (!write_only_allowed) RefuseWriteOnly(rt.schema, config, diags);
  RunValidator(rt.resource->validate, config, diags);
  return diags;
}

// `configuring` tells the validator which call it serves: false from ValidateProvider, where
// values may still be unknown, true from Configure.
void ProviderCore::RunProviderValidator(const Value& config, bool configuring,
                                        Diagnostics& diags) const {
  if (!def_.validate) return;
  try {
    def_.validate(config, configuring, env_, diags);
  } catch (const std::exception& e) {
    diags.push_back(Error("Internal error while validating the provider configuration", e.what()));
  }
}

Diagnostics ProviderCore::ValidateProvider(const Value& config) const {
  Diagnostics diags;
  CheckIntegers(def_.schema, config, diags);
  RunProviderValidator(config, /*configuring=*/false, diags);
  return diags;
}

// Returns a counted reference, so a callback that is still running keeps its meta value alive when
// another Configure replaces it.
std::shared_ptr<const Meta> ProviderCore::meta() const {
  absl::MutexLock lock(&mu_);
  return meta_;
}

std::optional<HostVersion> ProviderCore::host() const {
  absl::MutexLock lock(&mu_);
  return host_;
}

Diagnostics ProviderCore::Configure(const Value& config, std::string_view host_version) {
  {
    absl::MutexLock lock(&mu_);
    // Stored before any check, so the version is replaced even when the rest of the configuration
    // fails.
    host_ = HostVersion::Parse(host_version);
  }
  const Value filled = Filled(def_.schema, provider_type_, config, env_);
  Diagnostics diags;
  // Checks the filled values, so a number that came from a default is covered too. The validator
  // below gets `config` itself and can still tell an unknown value from a null one.
  CheckIntegers(def_.schema, filled, diags);
  if (!HasError(diags)) RunProviderValidator(config, /*configuring=*/true, diags);
  if (HasError(diags)) return diags;
  ResourceDataImpl data(def_.schema, filled, filled);
  Meta meta;
  if (def_.configure) {
    CallbackResult r;
    // Run does not fit here, as this callback returns a meta value beside its error; the
    // exceptions are turned into errors in the same way.
    try {
      auto [m, err] = def_.configure(data);
      meta = std::move(m);
      r = std::move(err);
    } catch (const std::exception& e) {
      r = Fail("internal error in the provider configuration", e.what());
    } catch (...) {
      r = Fail("internal error in the provider configuration");
    }
    AddResult(r, data, &diags);
  }
  // After an error `meta_` is left alone, so an earlier successful configuration stays in use. The
  // new value is built before the lock is taken, which keeps the locked part to a pointer swap.
  if (!HasError(diags)) {
    auto shared = std::make_shared<const Meta>(std::move(meta));
    absl::MutexLock lock(&mu_);
    meta_ = std::move(shared);
  }
  return diags;
}

ProviderCore::ReadResult ProviderCore::Read(const ResourceType& rt, const Value& current,
                                            std::string private_data) const {
  ReadResult out;
  // The result starts as an echo of the input, which the early returns below rely on. The private
  // data is copied here because the parameter is moved into `data` later.
  out.new_state = current;
  out.private_data = private_data;
  // With no object there is nothing to refresh, so this succeeds even before the provider is
  // configured.
  if (current.IsNull()) {
    out.unchanged = true;
    return out;
  }
  std::shared_ptr<const Meta> m = meta();
  if (!m) {
    out.unchanged = true;
    out.diags.push_back(NotConfigured());
    return out;
  }
  ResourceDataImpl data(rt.schema, current, current, std::move(private_data));
  CallbackResult r = Run(rt.resource->read, data, *m);
  AddResult(r, data, &out.diags);
  if (!r) {
    // A failed refresh must not drop the object: keep the stored state.
    out.unchanged = true;
    return out;
  }
  out.private_data = data.Private();
  out.new_state = data.State();
  // A read that finds the same values lets the caller reuse the stored bytes; a cleared identifier
  // gives a null state, which differs from `current`.
  out.unchanged = out.new_state == current;
  return out;
}

Plan ProviderCore::PlanChange(const ResourceType& rt, const Value& prior, const Value& proposed,
                              const Value& config, bool write_only_allowed) const {
  // The qualified name is needed: a plain PlanChange would find this member and not the free
  // function.
  Plan plan = tfplugin::PlanChange(rt.schema, prior, proposed, config, env_);
  // A destroy has no configured values to refuse, so the check is skipped for a null proposed
  // state.
  if (!write_only_allowed && !proposed.IsNull()) RefuseWriteOnly(rt.schema, config, plan.diags);
  return plan;
}

ProviderCore::ApplyResult ProviderCore::Apply(const ResourceType& rt, const Value& prior,
                                              const Value& planned, std::string private_data,
                                              const Value& config) const {
  ApplyResult out;
  out.new_state = Value::Null(rt.type);
  out.private_data = private_data;
  // This picks the callback: a prior state with the id "t-1" leads to an update or a delete, while
  // a null one or one with an empty id leads to a create, or to nothing when the plan is null. The
  // null test comes first so that no attribute is read from a null prior.
  const bool has_id = !prior.IsNull() && !prior.GetAttr("id").AsString().empty();
  if (planned.IsNull() && !has_id) return out;  // nothing exists to delete

  // Refused before any callback: the host keeps what it had.
  auto refused = [&] {
    // The lambda returns a copy of `out`, so diagnostics have to be added before it is called. The
    // private data set at the top goes back as it came in.
    out.new_state = prior.IsNull() ? Value::Null(rt.type) : prior;
    out.legacy_type_system = !out.new_state.IsNull();
    return out;
  };
  std::shared_ptr<const Meta> m = meta();
  if (!m) {
    out.diags.push_back(NotConfigured());
    return refused();
  }

  if (planned.IsNull()) {
    ResourceDataImpl data(rt.schema, prior, prior, std::move(private_data));
    CallbackResult r = Run(rt.resource->del, data, *m);
    AddResult(r, data, &out.diags);
    if (!r) {
      // The object still exists: keep it with whatever delete left in it.
      Value left = data.State();
      // If the failed delete left no state, the prior one is returned, so the object is not lost
      // from the host's records.
      out.new_state = left.IsNull() ? prior : left;
      out.legacy_type_system = true;
      out.private_data = data.Private();
    }
    return out;
  }

  // Values that were unknown in the plan have their real numbers only now, so the check is made
  // here.
  CheckIntegers(rt.schema, planned, out.diags);
  const std::optional<HostVersion> host_version = host();
  if (!config.IsNull()) {
    // A host that showed nothing of its validations since the first one
    // hears the configuration's checks now, in full: values given through
    // variables and taken from other resources are known here.
    if (!ShowsPlanWarnings(host_version)) RunValidator(rt.resource->validate, config, out.diags);
    // A host whose version did not parse is not refused, as nothing shows that it is too old.
    if (host_version && *host_version < kWriteOnlyHost)
      RefuseWriteOnly(rt.schema, config, out.diags);
  }
  // Warnings alone do not stop the apply; they are returned with its result.
  if (HasError(out.diags)) return refused();
  // `config` is passed beside `planned` because planning makes write-only attributes null; the
  // callback can get them only from the configuration.
  ResourceDataImpl data(rt.schema, prior, planned, std::move(private_data), config);
  CallbackResult r = Run(has_id ? rt.resource->update : rt.resource->create, data, *m);
  AddResult(r, data, &out.diags);
  out.private_data = data.Private();
  // The state and private data are taken whether or not the callback failed, so an object that was
  // created before a later step failed is still recorded.
  out.new_state = data.State();
  out.legacy_type_system = !out.new_state.IsNull();
  // When an error is already reported, a null state needs no second one. `has_id` selects the
  // wording for an update or a create.
  if (out.new_state.IsNull() && !HasError(out.diags))
    out.diags.push_back(NotFoundAfterApply(has_id));
  return out;
}

ProviderCore::ImportResult ProviderCore::Import(const ResourceType& rt, std::string_view id) const {
  ImportResult out;
  out.state = Value::Null(rt.type);
  // The cheaper refusals come first: a type without import or an empty identifier is reported even
  // when the provider is not configured.
  if (!rt.resource->import) {
    out.diags.push_back(Error(absl::StrCat("resource ", rt.name, " doesn't support import"),
                              rt.resource->no_import));
    return out;
  }
  if (id.empty()) {
    out.diags.push_back(Error("Nothing to import",
                              "The import identifier is empty; it must name the object to adopt."));
    return out;
  }
  std::shared_ptr<const Meta> m = meta();
  if (!m) {
    out.diags.push_back(NotConfigured());
    return out;
  }
  ResourceDataImpl data(rt.schema, Value::Null(rt.type), Value::Null(rt.type));
  // The identifier is all the callback starts from; the other attributes begin null.
  data.SetId(std::string(id));
  CallbackResult r = Run(rt.resource->import, data, *m);
  AddResult(r, data, &out.diags);
  // Unlike Apply, an error here discards what the callback wrote: `out.state` is still the null
  // set at the top, so no half-read object is adopted.
  if (HasError(out.diags)) return out;
  out.state = data.State();
  out.private_data = data.Private();
  if (out.state.IsNull()) {
    out.diags.push_back(Error("Nothing imported",
                              "The import finished without an error but named no object, so "
                              "nothing is imported."));
  }
  return out;
}

Diagnostics ProviderCore::ValidateDataSource(const DataSourceType& dt, const Value& config) const {
  Diagnostics diags;
  CheckIntegers(dt.schema, config, diags);
  RunValidator(dt.source->validate, config, diags);
  return diags;
}

ProviderCore::DataSourceResult ProviderCore::ReadDataSource(const DataSourceType& dt,
                                                            const Value& config) const {
  DataSourceResult out;
  out.state = Value::Null(dt.type);
  std::shared_ptr<const Meta> m = meta();
  if (!m) {
    out.diags.push_back(NotConfigured());
    return out;
  }
  const Value filled = Filled(dt.schema, dt.type, config, env_);
  // Runs on the filled values, so defaults are checked like configured numbers before the callback
  // can see them.
  CheckIntegers(dt.schema, filled, out.diags);
  if (HasError(out.diags)) return out;
  // There is no prior object for a data source; the filled configuration is passed where Apply
  // passes the planned state.
  ResourceDataImpl data(dt.schema, Value::Null(dt.type), filled);
  CallbackResult r = Run(dt.source->read, data, *m);
  AddResult(r, data, &out.diags);
  if (HasError(out.diags)) return out;
  out.state = data.State();
  if (out.state.IsNull()) {
    out.diags.push_back(Error("Data source read nothing",
                              "The data source's read finished without an error but named no "
                              "object."));
  }
  return out;
}

std::expected<Value, Diagnostics> ProviderCore::UpgradeJson(const ResourceType& rt,
                                                            std::string_view json) const {
  // Empty input is answered before decoding, so it gives a null state and not a parse error.
  if (json.empty()) return Value::Null(rt.type);
  auto v = DecodeJsonValue(json, rt.type, {.ignore_unknown_attributes = true});
  if (!v) return std::unexpected(Diagnostics{Error("Invalid stored state", v.error())});
  // Normalizing comes before the write-only values are removed, so the removal works on an object
  // in the shape of the current schema.
  return WithoutWriteOnly(rt.schema, NormalizeBlocks(rt.schema, *v));
}

}  // namespace tfplugin
