// The tfplugin5 Provider service: the protocol edge over ProviderCore. Each
// RPC looks up the resource type, decodes the request's values, calls the
// core and encodes the answer. Every answer is gRPC OK; problems travel as
// diagnostics (an exception anywhere becomes an error diagnostic). RPCs not
// overridden here answer UNIMPLEMENTED. Thread-safe.
//
// When the host logs at TRACE (TF_LOG / TF_LOG_PROVIDER in `env`), every RPC
// writes "[TRACE] tfplugin5 <RPC> <resource type>: started" when it arrives
// and "...: answered in <ms> ms" when its answer is ready; the lines name the
// call and never carry a value.
#ifndef TRELVANE_TFPLUGIN_PROVIDER_SERVICE_H_
#define TRELVANE_TFPLUGIN_PROVIDER_SERVICE_H_

#include <grpcpp/grpcpp.h>

#include "tfplugin/proto/tfplugin5.grpc.pb.h"
#include "tfplugin/provider_core.h"
#include "tfplugin/resource.h"
#include "tfplugin/schema.h"

namespace tfplugin {

class ProviderService final : public tfplugin5::Provider::Service {
 public:
  // `env` supplies environment defaults and the host's log level (the
  // process environment unless a test passes its own).
  explicit ProviderService(ProviderDef def, EnvLookup env = ProcessEnv());

  grpc::Status GetSchema(grpc::ServerContext*, const tfplugin5::GetProviderSchema::Request*,
                         tfplugin5::GetProviderSchema::Response*) override;
  grpc::Status PrepareProviderConfig(grpc::ServerContext*,
                                     const tfplugin5::PrepareProviderConfig::Request*,
                                     tfplugin5::PrepareProviderConfig::Response*) override;
  grpc::Status ValidateResourceTypeConfig(
      grpc::ServerContext*, const tfplugin5::ValidateResourceTypeConfig::Request*,
      tfplugin5::ValidateResourceTypeConfig::Response*) override;
  grpc::Status ValidateDataSourceConfig(grpc::ServerContext*,
                                        const tfplugin5::ValidateDataSourceConfig::Request*,
                                        tfplugin5::ValidateDataSourceConfig::Response*) override;
  grpc::Status UpgradeResourceState(grpc::ServerContext*,
                                    const tfplugin5::UpgradeResourceState::Request*,
                                    tfplugin5::UpgradeResourceState::Response*) override;
  grpc::Status Configure(grpc::ServerContext*, const tfplugin5::Configure::Request*,
                         tfplugin5::Configure::Response*) override;
  grpc::Status ReadResource(grpc::ServerContext*, const tfplugin5::ReadResource::Request*,
                            tfplugin5::ReadResource::Response*) override;
  grpc::Status PlanResourceChange(grpc::ServerContext*,
                                  const tfplugin5::PlanResourceChange::Request*,
                                  tfplugin5::PlanResourceChange::Response*) override;
  grpc::Status ApplyResourceChange(grpc::ServerContext*,
                                   const tfplugin5::ApplyResourceChange::Request*,
                                   tfplugin5::ApplyResourceChange::Response*) override;
  grpc::Status ImportResourceState(grpc::ServerContext*,
                                   const tfplugin5::ImportResourceState::Request*,
                                   tfplugin5::ImportResourceState::Response*) override;
  grpc::Status ReadDataSource(grpc::ServerContext*, const tfplugin5::ReadDataSource::Request*,
                              tfplugin5::ReadDataSource::Response*) override;
  // Asks every running wait to end early (through the process clock).
  grpc::Status Stop(grpc::ServerContext*, const tfplugin5::Stop::Request*,
                    tfplugin5::Stop::Response*) override;

 private:
  // The resource type as trace lines show it: `type_name` when the provider
  // has it (the host's text is not echoed otherwise); "" when not tracing.
  std::string_view TracedType(const std::string& type_name) const;

  const bool trace_;
  ProviderCore core_;
  tfplugin5::GetProviderSchema::Response schema_;
};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_PROVIDER_SERVICE_H_
