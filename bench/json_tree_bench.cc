// Decode time and peak memory of a large object-tree answer.
//
//   json_tree_bench generate <vm count> <file>   writes a synthetic tree answer
//   json_tree_bench decode <file>                reads it as the request layer
//       does (one buffer with spare capacity), decodes it into the typed top
//       level with untyped children, walks it breadth first collecting names,
//       and prints one line: bytes, read/decode/walk milliseconds, names found,
//       resident memory after reading and peak resident memory (MiB).
//
// Run each decode in a fresh process so that the peak belongs to one decode.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "bench/json_tree.h"
#include "models/json.h"

namespace {

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double CurrentRssMiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096.0 / (1 << 20);
}

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

int Generate(int64_t vms, const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::perror(path);
    return 1;
  }
  size_t bytes = 0;
  bench::GenerateTree(
      vms, [&](std::string_view piece) { bytes += std::fwrite(piece.data(), 1, piece.size(), f); });
  std::fclose(f);
  std::printf("wrote %zu bytes (%.1f MB) with %lld VMs to %s\n", bytes, bytes / 1e6,
              static_cast<long long>(vms), path);
  return 0;
}

int Decode(const char* path) {
  auto start = std::chrono::steady_clock::now();
  std::string body;
  {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
      std::perror(path);
      return 1;
    }
    const size_t size = static_cast<size_t>(in.tellg());
    body.reserve(size + simdjson::SIMDJSON_PADDING);
    body.resize(size);
    in.seekg(0);
    in.read(body.data(), static_cast<std::streamsize>(size));
  }
  const double read_ms = MillisSince(start);
  const double rss_read = CurrentRssMiB();

  start = std::chrono::steady_clock::now();
  const size_t bytes = body.size();
  // Handed over as the client hands over an answer, so a large one is kept.
  auto roots = models::DecodeJsonList<models::BenchNode>(std::move(body));
  const double decode_ms = MillisSince(start);
  if (!roots) {
    std::fprintf(stderr, "%s\n", roots.error().text().c_str());
    return 1;
  }
  start = std::chrono::steady_clock::now();
  const auto names = bench::WalkNames(*roots);
  const double walk_ms = MillisSince(start);
  std::printf(
      "bytes=%zu read_ms=%.0f decode_ms=%.0f walk_ms=%.0f names=%zu rss_after_read_mib=%.0f "
      "peak_rss_mib=%.0f\n",
      bytes, read_ms, decode_ms, walk_ms, names.size(), rss_read, PeakRssMiB());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "generate") == 0)
    return Generate(std::atoll(argv[2]), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2]);
  std::fprintf(stderr, "usage: %s generate <vm count> <file> | decode <file>\n", argv[0]);
  return 2;
}
