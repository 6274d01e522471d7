// The plug-in's entry point: hands the provider (trelvane/) to the plug-in
// framework's serve loop (tfplugin/server/).
#include <malloc.h>

#include "tfplugin/server/serve.h"
#include "trelvane/provider.h"

int main(int argc, char** argv) {
  // Blocks of 128 KiB and more (answer buffers, parsed documents) come from
  // the kernel and go back to it when freed. Left to itself, the allocator
  // raises that threshold to the largest block freed so far and keeps later
  // blocks of that size in the arena of the thread that freed them: with
  // 50 callbacks at once, each thread's arena then holds its largest answer
  // and parsed document resident after the callback (8.6 MiB each for a
  // 1.2 MB source listing).
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  return tfplugin::Serve(
      trelvane::Provider, argc, argv,
      {.name = "terraform-provider-trelvane", .version = TRELVANE_PROVIDER_VERSION},
      {.core_dumps_variable = "TRELVANE_CORE_DUMPS"});
}
