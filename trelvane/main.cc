// The plug-in's entry point: hands the provider (trelvane/) to the plug-in
// framework's serve loop (tfplugin/server/).
#include "tfplugin/server/serve.h"
#include "trelvane/provider.h"

int main(int argc, char** argv) {
  return tfplugin::Serve(
      trelvane::Provider, argc, argv,
      {.name = "terraform-provider-trelvane", .version = TRELVANE_PROVIDER_VERSION},
      {.core_dumps_variable = "TRELVANE_CORE_DUMPS"});
}
