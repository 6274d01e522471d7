// Start-up cost of plug-in binaries as the host sees them: starts each one
// N times with a fresh client certificate, measures the time from fork to the
// handshake line, calls GetSchema and reads the resident memory, then shuts
// it down. With several binaries the starts take turns (A B A B ...), so that
// a change in the machine's load hits them alike, and each later binary is
// set beside the first: the median of the ratios of the starts made one
// after the other.
//
//   startup_bench PROVIDER_BINARY [RUNS] [OTHER_BINARY ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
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

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

struct Binary {
  std::string path;
  std::vector<double> handshake_ms;
  std::vector<double> rss_mib;
};

// One start of `b`; false when it failed (the reason is printed).
bool StartOnce(Binary& b, int run) {
  auto proc = conformance::PluginProcess::Start(b.path, {});
  if (proc == nullptr) return false;
  auto line = proc->ReadHandshakeLine(std::chrono::seconds(30));
  auto took = std::chrono::steady_clock::now() - proc->launched_at();
  if (!line.has_value()) {
    std::fprintf(stderr, "%s, run %d: %s\n", b.path.c_str(), run, line.error().c_str());
    return false;
  }
  b.handshake_ms.push_back(std::chrono::duration<double, std::milli>(took).count());

  auto hs = conformance::ParseHandshake(*line);
  auto ch = proc->Connect(hs, &proc->client_cert());
  auto stub = tfplugin5::Provider::NewStub(ch);
  grpc::ClientContext ctx;
  tfplugin5::GetProviderSchema::Request req;
  tfplugin5::GetProviderSchema::Response resp;
  if (!stub->GetSchema(&ctx, req, &resp).ok()) {
    std::fprintf(stderr, "%s, run %d: GetSchema failed\n", b.path.c_str(), run);
    return false;
  }
  b.rss_mib.push_back(VmRssMiB(proc->pid()));

  grpc::ClientContext sctx;
  plugin::Empty e, r;
  plugin::GRPCController::NewStub(ch)->Shutdown(&sctx, e, &r);
  proc->WaitExit(std::chrono::seconds(2));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROVIDER_BINARY [RUNS] [OTHER_BINARY ...]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  if (runs <= 0) {
    std::fprintf(stderr, "RUNS must be positive\n");
    return 2;
  }
  std::vector<Binary> binaries{{argv[1], {}, {}}};
  for (int i = 3; i < argc; ++i) binaries.push_back({argv[i], {}, {}});
  for (int i = 0; i < runs; ++i) {
    for (Binary& b : binaries) {
      if (!StartOnce(b, i)) return 1;
    }
  }
  std::printf("%d runs each, %u cores\n", runs, std::thread::hardware_concurrency());
  for (const Binary& b : binaries) {
    std::printf("%s\n", b.path.c_str());
    std::printf("  time to handshake: median %.1f ms (min %.1f, max %.1f)\n",
                Median(b.handshake_ms), Min(b.handshake_ms), Max(b.handshake_ms));
    std::printf("  VmRSS after GetSchema: median %.1f MiB (min %.1f, max %.1f)\n",
                Median(b.rss_mib), Min(b.rss_mib), Max(b.rss_mib));
  }
  const Binary& first = binaries.front();
  for (size_t k = 1; k < binaries.size(); ++k) {
    std::vector<double> time_ratio, rss_ratio;
    for (int i = 0; i < runs; ++i) {
      time_ratio.push_back(first.handshake_ms[i] / binaries[k].handshake_ms[i]);
      rss_ratio.push_back(first.rss_mib[i] / binaries[k].rss_mib[i]);
    }
    std::printf("first / %s: time to handshake %.2fx (min %.2f, max %.2f), VmRSS %.2fx\n",
                binaries[k].path.c_str(), Median(time_ratio), Min(time_ratio), Max(time_ratio),
                Median(rss_ratio));
  }
  return 0;
}
