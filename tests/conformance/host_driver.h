// The host's side of a tfplugin5 conversation with a started plug-in: schema,
// configure, validate, upgrade, plan, apply, read, import and data sources,
// each answer held to the host's checks (host_check.h) as the host holds it. A violated check is
// recorded as a test failure of the calling test.
#ifndef TRELVANE_TESTS_CONFORMANCE_HOST_DRIVER_H_
#define TRELVANE_TESTS_CONFORMANCE_HOST_DRIVER_H_

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "tests/conformance/host_value.h"
#include "tfplugin/proto/tfplugin5.grpc.pb.h"

namespace conformance {

// Deadlines of the calls a HostDriver makes.
struct CallTimeouts {
  std::chrono::milliseconds call{5000};    // every call but ApplyResourceChange
  std::chrono::milliseconds apply{30000};  // ApplyResourceChange
};

// The msgpack form of `v`.
tfplugin5::DynamicValue Dyn(const HVal& v);

// The value in `d`; a JSON answer, where the host asked for msgpack, or bytes
// that do not decode record a failure naming `what` and give null.
HVal DecodeDynamic(const tfplugin5::DynamicValue& d, const std::string& what);

using Diagnostics = std::vector<tfplugin5::Diagnostic>;

// The warnings among `diags`.
Diagnostics WarningsOf(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags);

// Records a failure naming `what` for every error diagnostic and every
// diagnostic without a severity.
void ExpectNoErrors(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags,
                    const std::string& what);

// What a host says of itself in its calls.
struct HostCapabilities {
  // Send ClientCapabilities, as Terraform 1.9 and later do.
  bool client_capabilities = false;
  // Say that write-only values are taken (Terraform 1.11 and later; with
  // client_capabilities, also in ValidateResourceTypeConfig).
  bool write_only_allowed = false;
};

class HostDriver {
 public:
  explicit HostDriver(std::shared_ptr<grpc::Channel> channel, CallTimeouts timeouts = {});

  // The raw stub, for calls the driver does not make itself.
  tfplugin5::Provider::Stub& stub() { return *stub_; }

  // GetSchema; fails the test on error diagnostics, a missing provider
  // schema or schemas the host would refuse to load.
  void LoadSchema();
  const tfplugin5::GetProviderSchema::Response& schema() const { return schema_; }
  const tfplugin5::Schema::Block& Block(const std::string& type) const;
  HType TypeOf(const std::string& type) const;
  // The same for a data source.
  const tfplugin5::Schema::Block& DataBlock(const std::string& type) const;
  HType DataTypeOf(const std::string& type) const;

  // An object of a block's shape: attributes null, set/list blocks empty, map
  // blocks empty, then `set` applied.
  static HVal Shape(const tfplugin5::Schema::Block& block, std::map<std::string, HVal> set);
  HVal Object(const std::string& type, std::map<std::string, HVal> set) const {
    return Shape(Block(type), std::move(set));
  }

  // PrepareProviderConfig and Configure, naming the host's version as
  // Terraform does; error diagnostics, or a prepared config that does not
  // decode, fail the test.
  void ConfigureProvider(const HVal& config, const std::string& terraform_version = "1.11.4");

  // ValidateResourceTypeConfig; error diagnostics fail the test. Returns the
  // warnings.
  Diagnostics Validate(const std::string& type, const HVal& config, HostCapabilities caps = {});
  // The same call's whole answer, errors included.
  tfplugin5::ValidateResourceTypeConfig::Response ValidateAnswer(const std::string& type,
                                                                 const HVal& config,
                                                                 HostCapabilities caps = {});

  // UpgradeResourceState of `stored` as RawState JSON at the schema's
  // version; checks the upgraded value's type.
  HVal Upgrade(const std::string& type, const HVal& stored);

  struct Plan {
    HVal planned;
    std::string priv;
    std::vector<tfplugin5::AttributePath> requires_replace;
    Diagnostics validate_warnings;  // of the validation before the plan
    Diagnostics warnings;           // of the plan
  };
  // Validate, then PlanResourceChange from the host's proposed new state;
  // checks the plan's type and validity (write-only attributes null) and,
  // for an existing resource, its requires_replace paths.
  Plan PlanChange(const std::string& type, const HVal& prior, const HVal& config,
                  const std::string& prior_private, HostCapabilities options = {});
  // The destroy plan of a resource.
  static Plan DestroyPlan(const std::string& prior_private) {
    Plan plan;
    plan.planned = HVal::Null();
    plan.priv = prior_private;
    return plan;
  }

  struct Applied {
    HVal state;
    std::string priv;
    std::vector<std::string> errors;  // summaries of error diagnostics
    Diagnostics warnings;
  };
  // ApplyResourceChange; checks the new state's type, and for an apply
  // without errors that a delete leaves null and any other apply matches its
  // plan.
  Applied Apply(const std::string& type, const HVal& prior, const Plan& plan, const HVal& config);

  // ReadResource; error diagnostics, a private value not echoed back or a
  // state of the wrong type fail the test.
  HVal Read(const std::string& type, const HVal& state, const std::string& priv);

  struct Imported {
    HVal state;  // after the refresh that follows the import; null when nothing was imported
    std::string priv;
    std::vector<std::string> errors;  // summaries of error diagnostics of the import
    Diagnostics warnings;
  };
  // ImportResourceState of `id`, then ReadResource of what it answered, as
  // `terraform import` (0.13 and 1.x) and an import block (1.5 and later) do.
  // Without errors the answer must hold exactly one object of `type`, of its
  // type and wholly known, that the refresh does not find gone ("Cannot
  // import non-existent remote object"); with errors, none.
  Imported Import(const std::string& type, const std::string& id);

  struct DataRead {
    HVal state;
    std::vector<std::string> errors;  // summaries of error diagnostics
    Diagnostics warnings;             // of the validation and the read
  };
  // ValidateDataSourceConfig, then ReadDataSource, as a plan reads a data
  // source whose configuration it knows. Without errors the state must be an
  // object of the data source's type, wholly known, that keeps every value
  // the configuration gave.
  DataRead ReadData(const std::string& type, const HVal& config);

 private:
  std::unique_ptr<grpc::ClientContext> Ctx(std::chrono::milliseconds timeout) const;

  std::unique_ptr<tfplugin5::Provider::Stub> stub_;
  CallTimeouts timeouts_;
  tfplugin5::GetProviderSchema::Response schema_;
};

}  // namespace conformance

#endif  // TRELVANE_TESTS_CONFORMANCE_HOST_DRIVER_H_
