#include "tfplugin/provider_service.h"
#include "tfplugin/server/serve.h"

namespace tfplugin {

int Serve(std::function<ProviderDef()> provider, int argc, char** argv) {
  return server::ServeServices(
      [&provider] {
        std::vector<std::unique_ptr<grpc::Service>> services;
        services.push_back(std::make_unique<ProviderService>(provider()));
        return services;
      },
      argc, argv);
}

}  // namespace tfplugin
