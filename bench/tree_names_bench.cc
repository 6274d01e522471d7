// From the bytes of a source's tree answer to the identifiers of named
// objects, the way trelvane_job_vmware gets there: the client's decode of the
// ListProtectionSources answer, then the object walk below the source's first
// child.
//
//   tree_names_bench TREE.json NAMES.txt
//       reads TREE.json as the request layer keeps an answer (one buffer,
//       sized by the announced length plus the parser's padding, filled in
//       pieces while its pages are mapped ahead), decodes
//       it as a list of ProtectionSourceNode, resolves the
//       names of NAMES.txt (one a line) with parseGetSourceIDs and prints one
//       line of key=value figures: bytes, read/decode/walk/total
//       milliseconds, names wanted and found, the sum of the ids found and
//       the peak resident memory (KiB).
//   tree_names_bench pick COUNT TREE.json
//       prints COUNT object names spread evenly over the searched part of
//       the tree, in breadth-first order: a NAMES.txt for the first mode.
//
// Run each measurement in a fresh process so that the peak belongs to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "models/json.h"
#include "models/protection_source.h"
#include "trelvane/resource_trelvane_job_vmware.h"
#include "unirest/body_pages.h"
#include "unirest/unirest.h"

namespace {

// Peak resident memory in KiB, as the kernel reports it.
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The file's bytes, as the request layer keeps an answer with a known
// length: one buffer, reserved for the whole length and the parser's padding
// behind it, filled in pieces of libcurl's size while BodyPages maps the
// pages ahead of them.
bool ReadAnswer(const char* path, std::string& body) {
  constexpr size_t kPiece = 16 << 10;  // CURL_MAX_WRITE_SIZE
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  unirest::ReserveBody(body, size + unirest::kBodyPadding);
  bool ok = true;
  {
    unirest::BodyPages pages(body);
    body.resize_and_overwrite(size, [&](char* data, size_t n) {
      size_t done = 0;
      while (done < n) {
        const ssize_t got = read(fd, data + done, std::min(kPiece, n - done));
        if (got <= 0) {
          ok = got == 0;
          break;
        }
        done += static_cast<size_t>(got);
        pages.Written(done);
      }
      return done;
    });
  }
  close(fd);
  return ok && body.size() == size;
}

apihelper::Result<std::vector<models::ProtectionSourceNode>> DecodeTree(const char* path,
                                                                        double* read_ms) {
  const auto start = std::chrono::steady_clock::now();
  std::string body;
  if (!ReadAnswer(path, body))
    return apihelper::Fail(std::string(path) + ": " + std::strerror(errno));
  if (read_ms != nullptr) *read_ms = MillisSince(start);
  return models::DecodeJsonList<models::ProtectionSourceNode>(std::move(body));
}

int Resolve(const char* tree_path, const char* names_path) {
  trelvane::NameSet names;
  {
    std::ifstream in(names_path);
    if (!in) {
      std::perror(names_path);
      return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) names.insert(line);
    }
  }
  const size_t wanted = names.size();

  const auto start = std::chrono::steady_clock::now();
  double read_ms = 0;
  auto tree = DecodeTree(tree_path, &read_ms);
  if (!tree) {
    std::fprintf(stderr, "%s\n", tree.error().text().c_str());
    return 1;
  }
  const double decoded_ms = MillisSince(start);
  const std::vector<int64_t> ids = trelvane::parseGetSourceIDs(names, trelvane::WalkStart(*tree));
  const double total_ms = MillisSince(start);
  int64_t idsum = 0;
  for (int64_t id : ids) idsum += id;
  struct stat st {};
  stat(tree_path, &st);
  std::printf(
      "impl=cpp-trelvane bytes=%lld read_ms=%.1f decode_ms=%.1f walk_ms=%.1f total_ms=%.1f "
      "wanted=%zu found=%zu "
      "idsum=%lld peak_rss_kib=%ld\n",
      static_cast<long long>(st.st_size), read_ms, decoded_ms - read_ms, total_ms - decoded_ms,
      total_ms, wanted, ids.size(), static_cast<long long>(idsum), PeakRssKiB());
  return 0;
}

int Pick(long count, const char* tree_path) {
  auto tree = DecodeTree(tree_path, nullptr);
  if (!tree) {
    std::fprintf(stderr, "%s\n", tree.error().text().c_str());
    return 1;
  }
  // Every name below the start, breadth first, as the walk meets them.
  std::vector<std::string> order;
  std::vector<json::JsonView> queue;
  const std::vector<json::RawJson> start = trelvane::WalkStart(*tree);
  for (const json::RawJson& node : start) queue.push_back(node.view());
  std::string scratch;
  for (size_t head = 0; head < queue.size(); ++head) {
    const models::ChildNode node = models::ReadChildNode(queue[head], scratch);
    if (node.Name) order.emplace_back(*node.Name);
    if (node.Nodes) {
      node.Nodes->ForEachElement([&](json::JsonView child) {
        queue.push_back(child);
        return true;
      });
    }
  }
  if (count <= 0 || order.empty()) return 0;
  const size_t n = order.size();
  const size_t k = std::min(static_cast<size_t>(count), n);
  for (size_t i = 0; i < k; ++i) std::printf("%s\n", order[(2 * i + 1) * n / (2 * k)].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return Resolve(argv[1], argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "pick") == 0) return Pick(std::atol(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: %s TREE.json NAMES.txt | pick COUNT TREE.json\n", argv[0]);
  return 2;
}
