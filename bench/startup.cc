// Start-up cost of a plug-in binary as the host sees it: starts it N times
// with a fresh client certificate, measures the time from fork to the
// handshake line, calls GetSchema and reads the resident memory, then shuts
// it down. Prints the median, min and max.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/conformance/plugin_process.h"
#include "tfplugin/proto/grpc_controller.grpc.pb.h"
#include "tfplugin/proto/tfplugin5.grpc.pb.h"

namespace {

double VmRssMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROVIDER_BINARY [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string binary = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  std::vector<double> handshake_ms;
  std::vector<double> rss_mib;
  for (int i = 0; i < runs; ++i) {
    auto proc = conformance::PluginProcess::Start(binary, {});
    if (proc == nullptr) return 1;
    auto line = proc->ReadHandshakeLine(std::chrono::seconds(30));
    auto took = std::chrono::steady_clock::now() - proc->launched_at();
    if (!line.has_value()) {
      std::fprintf(stderr, "run %d: %s\n", i, line.error().c_str());
      return 1;
    }
    handshake_ms.push_back(std::chrono::duration<double, std::milli>(took).count());

    auto hs = conformance::ParseHandshake(*line);
    auto ch = proc->Connect(hs, &proc->client_cert());
    auto stub = tfplugin5::Provider::NewStub(ch);
    grpc::ClientContext ctx;
    tfplugin5::GetProviderSchema::Request req;
    tfplugin5::GetProviderSchema::Response resp;
    if (!stub->GetSchema(&ctx, req, &resp).ok()) {
      std::fprintf(stderr, "run %d: GetSchema failed\n", i);
      return 1;
    }
    rss_mib.push_back(VmRssMiB(proc->pid()));

    grpc::ClientContext sctx;
    plugin::Empty e, r;
    plugin::GRPCController::NewStub(ch)->Shutdown(&sctx, e, &r);
    proc->WaitExit(std::chrono::seconds(2));
  }
  std::printf("%s: %d runs\n", binary.c_str(), runs);
  std::printf("time to handshake: median %.1f ms (min %.1f, max %.1f)\n", Median(handshake_ms),
              *std::min_element(handshake_ms.begin(), handshake_ms.end()),
              *std::max_element(handshake_ms.begin(), handshake_ms.end()));
  std::printf("VmRSS after GetSchema: median %.1f MiB (min %.1f, max %.1f)\n", Median(rss_mib),
              *std::min_element(rss_mib.begin(), rss_mib.end()),
              *std::max_element(rss_mib.begin(), rss_mib.end()));
  return 0;
}
