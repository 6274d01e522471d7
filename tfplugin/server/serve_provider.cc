/*
 * Answers `--version` itself and otherwise passes ServeServices a factory for the provider's gRPC
 * service, so the provider is built only when that factory runs.
 */
#include "tfplugin/server/serve.h"

#include <cstdio>
#include <string>

#include "absl/strings/str_cat.h"
#include "tfplugin/provider_service.h"
#include "tfplugin/str.h"

namespace tfplugin {

int Serve(std::function<ProviderDef()> provider, int argc, char** argv, ProgramVersion version,
          ServeSettings settings) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) != "--version") continue;
    const std::string line = absl::StrCat(Sv(version.name), version.version.empty() ? "" : " ",
                                          Sv(version.version), "\n");
    std::fwrite(line.data(), 1, line.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // The lambda may hold `provider` by reference because it is a parameter of Serve and outlives
  // this call.
  return server::ServeServices(
      [&provider] {
        std::vector<std::unique_ptr<grpc::Service>> services;
        services.push_back(std::make_unique<ProviderService>(provider()));
        return services;
      },
      argc, argv, settings);
}

}  // namespace tfplugin
