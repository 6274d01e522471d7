// The plug-in's program body: checks that the host started it, performs the
// handshake and serves the provider until the host shuts it down.
#ifndef TRELVANE_TFPLUGIN_SERVER_SERVE_H_
#define TRELVANE_TFPLUGIN_SERVER_SERVE_H_

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <grpcpp/impl/codegen/service_type.h>

#include "tfplugin/resource.h"

namespace tfplugin {

// The program's name and version, as `--version` prints them.
struct ProgramVersion {
  std::string_view name;
  std::string_view version;
};

// Serves the provider that `provider` builds (called once, after the launch
// checks) and returns the process exit status; in practice it ends the
// process itself on Shutdown or SIGTERM (status 0).
//
// Started by the host (TF_PLUGIN_MAGIC_COOKIE present): listens on a unix
// socket in a fresh private directory, with mutual TLS when the host sent
// PLUGIN_CLIENT_CERT (only a peer presenting exactly that certificate is
// served) and in plaintext otherwise, writes the one handshake line to stdout
// and never writes stdout again. SIGINT is ignored; the host's Stop call ends
// waits instead.
// Without the cookie: a notice on stderr, nothing on stdout, status 1.
// With --debug: no cookie needed, plaintext, prints the TF_REATTACH_PROVIDERS
// value for the developer and serves until Ctrl-C.
// With --version: prints "<name> <version>" on stdout and returns 0 before
// any launch check; the provider is not built. The host never passes
// arguments, so this cannot change a launch by the host.
//
// At start, core dumps are turned off and the process made not dumpable (it
// holds every secret of the provider blocks), except that with --debug a
// debugger may still attach; a fatal signal prints a short trace to stderr
// and exits with status 2 (tfplugin/server/crash.h). Set to 1,
// `core_dumps_variable` (when named) of the environment leaves core dumps to
// the environment, for debugging a crash.
struct ServeSettings {
  std::string_view core_dumps_variable;
};
int Serve(std::function<ProviderDef()> provider, int argc, char** argv, ProgramVersion version = {},
          ServeSettings settings = {});

namespace server {

// Serve with the gRPC services made by `make_services` in place of the
// provider service (the controller, stdio and health services are always added).
int ServeServices(std::function<std::vector<std::unique_ptr<grpc::Service>>()> make_services,
                  int argc, char** argv, ServeSettings settings = {});

}  // namespace server
}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_SERVER_SERVE_H_
