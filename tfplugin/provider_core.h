// The provider logic behind the protocol edge, on plain values: configure,
// read, plan, apply, import and state upgrade of the resources of one
// ProviderDef, and validation and reading of its data sources.
// Thread-safe: any number of calls may run at once; the only shared mutable
// state is the meta value, swapped under a lock and never held while a
// callback runs.
#ifndef TRELVANE_TFPLUGIN_PROVIDER_CORE_H_
#define TRELVANE_TFPLUGIN_PROVIDER_CORE_H_

#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "tfplugin/diagnostics.h"
#include "tfplugin/plan.h"
#include "tfplugin/resource.h"
#include "tfplugin/schema.h"
#include "tfplugin/value.h"

namespace tfplugin {

class ProviderCore {
 public:
  struct ResourceType {
    const Resource* resource = nullptr;
    // The resource's schema with the implicit `id`, and its object type.
    Schema schema;
    Type type;
    std::string name;  // the type name
  };

  struct DataSourceType {
    const DataSource* source = nullptr;
    // The data source's schema with the implicit `id`, and its object type.
    Schema schema;
    Type type;
    std::string name;  // the data source's type name
  };

  explicit ProviderCore(ProviderDef def, EnvLookup env = ProcessEnv());
  ProviderCore(const ProviderCore&) = delete;
  ProviderCore& operator=(const ProviderCore&) = delete;

  const Schema& provider_schema() const { return def_.schema; }
  const Type& provider_type() const { return provider_type_; }
  const std::map<std::string, ResourceType, std::less<>>& resource_types() const { return types_; }
  // nullptr for a type the provider does not have.
  const ResourceType* Find(std::string_view type_name) const;

  // The error reported for a resource type that does not exist.
  static Diagnostic UnknownResourceType(std::string_view type_name);

  const std::map<std::string, DataSourceType, std::less<>>& data_source_types() const {
    return data_source_types_;
  }
  // nullptr for a data source the provider does not have.
  const DataSourceType* FindDataSource(std::string_view type_name) const;
  // The error reported for a data source that does not exist.
  static Diagnostic UnknownDataSourceType(std::string_view type_name);

  // Checks a resource configuration (unknowns stay unknown, no defaults
  // applied): first that its integer attributes hold whole numbers in the
  // 64-bit range (CheckIntegers), then with the resource's own validator,
  // if it has one.
  Diagnostics Validate(const ResourceType& rt, const Value& config) const;
  // Checks the provider block the same way (it has no validator of its own).
  Diagnostics ValidateProvider(const Value& config) const;

  // Runs the configure callback on `config` (unknowns read as null; null
  // attributes take their defaults and environment defaults) and keeps the
  // meta value it returns. May be called again; the last success wins. A
  // value that fails CheckIntegers is an error, and the callback does not
  // run.
  Diagnostics Configure(const Value& config);

  struct ReadResult {
    Value new_state;
    // new_state equals the state passed in (the caller may echo its bytes).
    bool unchanged = false;
    Diagnostics diags;
    // The private data to store with new_state (that passed in, unless the
    // callback replaced it).
    std::string private_data;
  };
  // Refreshes `current`, whose private data is `private_data`: null when the
  // read callback cleared the identifier; on an error, the state passed in
  // and the error.
  ReadResult Read(const ResourceType& rt, const Value& current,
                  std::string private_data = "") const;

  // Plans a change (tfplugin::PlanChange) and, unless it is a destroy, runs
  // the resource's validator on `config` again, its diagnostics in
  // Plan::diags. A host validates a configuration first with every variable
  // unknown; it validates it again with the values known right before it
  // plans, but Terraform 0.13 drops the warnings of that second validation,
  // so that without this check a value given through a variable would never
  // be warned about. A value still unknown here is checked at apply.
  // `check_config` false leaves the check out, for a host that shows what
  // its validation right before the plan says.
  Plan PlanChange(const ResourceType& rt, const Value& prior, const Value& proposed,
                  const Value& config, bool check_config = true) const;

  struct ApplyResult {
    Value new_state;
    Diagnostics diags;
    bool legacy_type_system = false;
    // The private data to store with new_state.
    std::string private_data;
  };
  // Applies a planned change: delete when `planned` is null, otherwise update
  // when `prior` has an identifier and create when it has none. A planned
  // value that fails CheckIntegers (one the plan did not know yet) is an
  // error before any callback runs: the prior state stays as it was.
  // `private_data` is the planned private data, which the callback sees and
  // may replace.
  //
  // `config`, the configuration (wholly known at apply; null when not
  // given), is checked for what the plan could not check: the resource's
  // validator runs on it and on the configuration as the plan saw it (each
  // attribute it sets whose planned value is not wholly known, unknown), and
  // what only the first run says comes with the result; an error among it
  // refuses the apply like CheckIntegers. A plan that knew every value thus
  // adds nothing here.
  ApplyResult Apply(const ResourceType& rt, const Value& prior, const Value& planned,
                    std::string private_data = "", const Value& config = Value()) const;

  struct ImportResult {
    // The imported object, or null when nothing was imported (diags then
    // holds the error).
    Value state;
    Diagnostics diags;
    std::string private_data;
  };
  // Imports the object the user names `id`: runs the resource's import
  // callback and returns the state it leaves. A type without an import
  // callback, an empty `id` and an unconfigured provider are errors, and so
  // is a callback that ends without an identifier.
  ImportResult Import(const ResourceType& rt, std::string_view id) const;

  // Checks a data source's configuration as Validate checks a resource's.
  Diagnostics ValidateDataSource(const DataSourceType& dt, const Value& config) const;

  struct DataSourceResult {
    // What the data source read: the configuration with the computed
    // attributes filled in; null on an error.
    Value state;
    Diagnostics diags;
  };
  // Reads a data source for `config` (wholly known; a value still unknown
  // reads as null): null attributes take their defaults, then the read
  // callback runs. A value that fails CheckIntegers is an error, and the
  // callback does not run; so is an unconfigured provider.
  DataSourceResult ReadDataSource(const DataSourceType& dt, const Value& config) const;

  // Converts a stored JSON state to the current schema: attributes no longer
  // in the schema are dropped, missing ones become null (absent blocks
  // empty). Empty JSON gives a null state.
  std::expected<Value, Diagnostics> UpgradeJson(const ResourceType& rt,
                                                std::string_view json) const;

 private:
  // The meta value, or nullptr before a successful Configure.
  std::shared_ptr<const Meta> meta() const;

  ProviderDef def_;
  EnvLookup env_;
  Type provider_type_;
  std::map<std::string, ResourceType, std::less<>> types_;
  std::map<std::string, DataSourceType, std::less<>> data_source_types_;

  mutable absl::Mutex mu_;
  std::shared_ptr<const Meta> meta_ ABSL_GUARDED_BY(mu_);
};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_PROVIDER_CORE_H_
