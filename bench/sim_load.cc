// Load generator for trelvane-sim: several threads send GET requests to one
// URL for a while and the tool prints the rate of successful answers.
//   trelvane-sim-load URL CA_FILE [threads=16] [seconds=5] [reuse|fresh]
// "reuse" keeps one connection per thread; "fresh" makes a new connection and
// TLS handshake per request, as the provider's client does.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace {

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL CA_FILE [threads] [seconds] [reuse|fresh]\n", argv[0]);
    return 2;
  }
  std::string url = argv[1];
  std::string ca = argv[2];
  int threads = argc > 3 ? std::atoi(argv[3]) : 16;
  int seconds = argc > 4 ? std::atoi(argv[4]) : 5;
  bool fresh = argc > 5 && std::string(argv[5]) == "fresh";
  curl_global_init(CURL_GLOBAL_ALL);
  std::atomic<long> ok{0}, failed{0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      CURL* h = curl_easy_init();
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
      curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
      curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
      if (fresh) curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
      while (std::chrono::steady_clock::now() < deadline) {
        long code = 0;
        if (curl_easy_perform(h) == CURLE_OK &&
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code == 200) {
          ++ok;
        } else {
          ++failed;
        }
      }
      curl_easy_cleanup(h);
    });
  }
  for (auto& th : pool) th.join();
  std::printf("%s connections, %d threads, %d s: %ld ok, %ld failed, %.0f requests/s\n",
              fresh ? "fresh" : "reused", threads, seconds, ok.load(), failed.load(),
              static_cast<double>(ok.load()) / seconds);
  return failed.load() == 0 ? 0 : 1;
}
