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
#include <optional>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "tfplugin/diagnostics.h"
#include "tfplugin/host.h"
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
  // 64-bit range (CheckIntegers), that it sets no attribute only the
  // provider sets (CheckComputedOnly), that no two conflicting attributes
  // are set (CheckConflicts) and, unless the host says it can take write-only
  // values (`write_only_allowed`), that it sets none (RefuseWriteOnly); then
  // with the resource's own validator, if it has one.
  Diagnostics Validate(const ResourceType& rt, const Value& config,
                       bool write_only_allowed = false) const;
  // Checks the provider block with CheckIntegers and the provider's
  // validator (not configuring).
  Diagnostics ValidateProvider(const Value& config) const;

  // Runs the configure callback on `config` (unknowns read as null; null
  // attributes take their defaults and environment defaults) and keeps the
  // meta value it returns. May be called again; the last success wins. A
  // value that fails CheckIntegers, or an error of the provider's validator
  // (configuring, on `config` as the host sent it), is returned, and the
  // callback does not run. `host_version` is the version the host names
  // ("0.13.7"; empty when it names none): it decides what Apply checks.
  Diagnostics Configure(const Value& config, std::string_view host_version = {});
  // The host's version as the last Configure named it; nullopt when it
  // named none that reads as a version.
  std::optional<HostVersion> host() const;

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

  // Plans a change (tfplugin::PlanChange). The host has just validated
  // `config` with the values it knows now, so the resource's checks do not
  // run again here: a host that shows what that validation says shows it
  // once, and Terraform before 0.15 shows neither that nor what a plan
  // returns (Apply makes up for it). Unless the host says it can take
  // write-only values (`write_only_allowed`), a configuration that sets one
  // is refused (RefuseWriteOnly, in Plan::diags).
  Plan PlanChange(const ResourceType& rt, const Value& prior, const Value& proposed,
                  const Value& config, bool write_only_allowed = false) const;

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
  // `config` is the configuration (wholly known at apply; null when not
  // given), from which the callback reads write-only attributes. For a host
  // before 0.15 (Configure's version), which has shown only what its first
  // validation said of the configuration, with variables unknown, the
  // resource's validator runs on it in full and its diagnostics come with
  // the result: every check of a value that came late is heard once, here.
  // A host of a line that validates again before each apply and shows it
  // hears nothing more. For a host known to be older than kWriteOnlyHost a
  // write-only value is refused (RefuseWriteOnly). An error among these
  // refuses the apply like CheckIntegers.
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

  // Checks a data source's configuration (unknowns stay unknown, no defaults
  // applied) with CheckIntegers, then with the data source's own validator,
  // if it has one.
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
  // empty), and so do write-only ones. Empty JSON gives a null state.
  std::expected<Value, Diagnostics> UpgradeJson(const ResourceType& rt,
                                                std::string_view json) const;

 private:
  // The meta value, or nullptr before a successful Configure.
  std::shared_ptr<const Meta> meta() const;
  void RunProviderValidator(const Value& config, bool configuring, Diagnostics& diags) const;

  ProviderDef def_;
  EnvLookup env_;
  Type provider_type_;
  std::map<std::string, ResourceType, std::less<>> types_;
  std::map<std::string, DataSourceType, std::less<>> data_source_types_;

  mutable absl::Mutex mu_;
  std::shared_ptr<const Meta> meta_ ABSL_GUARDED_BY(mu_);
  std::optional<HostVersion> host_ ABSL_GUARDED_BY(mu_);
};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_PROVIDER_CORE_H_
