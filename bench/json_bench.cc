// Encoding and decoding speed of records and of an object-tree answer
// (Google Benchmark). Large-tree decode time with peak memory is measured by
// json_tree_bench, one process per decode.
#include <string>
#include <vector>

#include "bench/json_tree.h"
#include "benchmark/benchmark.h"
#include "models/cluster.h"
#include "models/json.h"

namespace {

void BM_EncodeCreatePhysicalClusterParameters(benchmark::State& state) {
  models::CreatePhysicalClusterParameters p;
  p.ClusterName = "cluster-01";
  p.IpmiConfig = {.IpmiGateway = "10.2.0.1",
                  .IpmiPassword = "secret",
                  .IpmiSubnetMask = "255.255.255.0",
                  .IpmiUsername = "admin"};
  p.NetworkConfig = {.ClusterGateway = "10.0.0.1",
                     .ClusterSubnetMask = "255.255.255.0",
                     .DnsServers = std::vector<std::string>{"10.0.0.2", "10.0.0.3"},
                     .DomainNames = std::vector<std::string>{"corp.example"},
                     .NtpServers = std::vector<std::string>{"ntp.corp.example"},
                     .VipHostname = "vip",
                     .Vips = std::vector<std::string>{"10.0.0.5"}};
  // The optional list starts out empty and must hold a vector before push_back can go through it.
  p.NodeConfigs.emplace();
  for (int i = 0; i < 16; ++i) {
    p.NodeConfigs->push_back({.NodeIp = "10.0.0." + std::to_string(10 + i),
                              .NodeIpmiIp = "10.2.0." + std::to_string(10 + i)});
  }
  for (auto _ : state) benchmark::DoNotOptimize(models::EncodeJson(p));
}
BENCHMARK(BM_EncodeCreatePhysicalClusterParameters);

void BM_DecodeCreateClusterResult(benchmark::State& state) {
  std::string body =
      R"({"clusterId":8234190232,"clusterName":"cluster-01","clusterSwVersion":"6.8.1","healthyNodes":[)";
  for (int i = 0; i < 16; ++i)
    body += R"({"nodeId":)" + std::to_string(1000 + i) + R"(,"nodeIp":"10.0.0.1"},)";
  // Turns the comma after the last node into the closing bracket. This needs at least one node:
  // with none, it would overwrite the opening bracket.
  body.back() = ']';
  body += R"(,"incarnationId":1700000000000,"message":"ok"})";
  // Reserved before timing, so the decoder gets a body with 64 spare bytes behind the text and no
  // iteration pays for the growth.
  body.reserve(body.size() + 64);
  for (auto _ : state)
    benchmark::DoNotOptimize(models::DecodeJson<models::CreateClusterResult>(body));
  // Iterations times body size lets the report show throughput in bytes per second.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_DecodeCreateClusterResult);

// Decode plus breadth-first name walk of a tree answer with state.range(0) VMs.
void BM_DecodeAndWalkTree(benchmark::State& state) {
  std::string body;
  bench::GenerateTree(state.range(0), [&](std::string_view piece) { body.append(piece); });
  body.reserve(body.size() + 64);
  for (auto _ : state) {
    auto roots = models::DecodeJsonList<models::BenchNode>(body);
    // A failed decode is reported as an error and ends the loop, so no walk runs on a missing
    // result.
    if (!roots) {
      state.SkipWithError(roots.error().text().c_str());
      break;
    }
    // The names point into the decoded answer, so they are used while roots is still alive;
    // freeing both also falls within the timed iteration.
    benchmark::DoNotOptimize(bench::WalkNames(*roots).size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
// At about 980 bytes per VM, the two sizes give answers of roughly 1 MB and 10 MB, which shows
// whether time grows in step with size.
BENCHMARK(BM_DecodeAndWalkTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
