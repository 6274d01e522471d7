// The host's side of a tfplugin5 conversation with a started plug-in, for
// end-to-end tests: schema, configure, plan, apply and read, each answer held
// to the host's checks (tests/conformance/host_check.h) as Terraform holds it.
#ifndef TRELVANE_TESTS_E2E_HOST_DRIVER_H_
#define TRELVANE_TESTS_E2E_HOST_DRIVER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "tests/conformance/host_value.h"
#include "tfplugin/proto/tfplugin5.grpc.pb.h"

namespace e2e {

using conformance::HType;
using conformance::HVal;

class HostDriver {
 public:
  explicit HostDriver(std::shared_ptr<grpc::Channel> channel);

  // GetSchema; records a test failure for error diagnostics or schemas the
  // host would refuse to load.
  void LoadSchema();
  const tfplugin5::GetProviderSchema::Response& schema() const { return schema_; }
  const tfplugin5::Schema::Block& Block(const std::string& type) const;
  HType TypeOf(const std::string& type) const;

  // An object of a block's shape: attributes null, nested blocks empty,
  // then `set` applied.
  static HVal Shape(const tfplugin5::Schema::Block& block, std::map<std::string, HVal> set);
  HVal Object(const std::string& type, std::map<std::string, HVal> set) const {
    return Shape(Block(type), std::move(set));
  }

  // PrepareProviderConfig and Configure; error diagnostics fail the test.
  void Configure(const HVal& config);

  struct Plan {
    HVal planned;
    std::string priv;
  };
  // ValidateResourceTypeConfig then PlanResourceChange from the host's
  // proposed new state; checks the plan's type and validity.
  Plan PlanChange(const std::string& type, const HVal& prior, const HVal& config, const std::string& prior_private);
  // The destroy plan of a resource.
  static Plan DestroyPlan(const std::string& prior_private) { return Plan{HVal::Null(), prior_private}; }

  struct Applied {
    HVal state;
    std::string priv;
    std::vector<std::string> errors;  // summaries of error diagnostics
  };
  // ApplyResourceChange; checks the new state's type, that a delete leaves
  // null and that a successful apply matches its plan.
  Applied Apply(const std::string& type, const HVal& prior, const Plan& plan, const HVal& config);

  // ReadResource; error diagnostics fail the test.
  HVal Read(const std::string& type, const HVal& state, const std::string& priv);

 private:
  std::unique_ptr<tfplugin5::Provider::Stub> stub_;
  tfplugin5::GetProviderSchema::Response schema_;
};

}  // namespace e2e

#endif  // TRELVANE_TESTS_E2E_HOST_DRIVER_H_
