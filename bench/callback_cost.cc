// Cost of one read callback of a cluster resource against trelvane-sim on
// loopback, beside the cost of the same two HTTPS exchanges made by a bare
// TLS client.
//
//   callback_cost_bench [ROUNDS] [ADDRESS]
//
// Starts the simulator in process on ADDRESS:443 (default 127.0.17.1) with a
// formed cluster and a throwaway CA, which SSL_CERT_FILE names. Then, in
// each of ROUNDS rounds (default 200), one after another:
//   - callback: the read callback of trelvane_cloud_edition_cluster through
//     the provider (token request, then the basic information query), as the
//     host calls it;
//   - token, query: the same two requests through the client library, timed
//     one by one;
//   - floor: the same two requests (same headers and bodies) over OpenSSL
//     directly: a new connection and a full handshake each, against a trust
//     store (system bundle plus the CA) that was loaded once beforehand.
// The rounds interleave the three so that a change in the machine's load hits
// them alike. Prints the median and 90th percentile of each, and the first
// callback of the process (which loads libcurl and looks up the trusted
// root) apart, beside the floor's median and the steady callback's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "managementsdk/managementsdk.h"
#include "operation/operation.h"
#include "simulator/server.h"
#include "tfplugin/provider_core.h"
#include "trelvane/provider.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "bench-password";
constexpr char kBase[] = "/quarnservices/api/v1";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The value below which `q` of the sorted samples lie (nearest rank).
double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(q * static_cast<double>(v.size()) + 0.5);
  return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "callback_cost: %s\n", why.c_str());
  std::exit(1);
}

// --- The floor: two HTTPS exchanges over OpenSSL, nothing else. ---

class BareClient {
 public:
  BareClient(std::string address, const std::string& ca_file) : address_(std::move(address)) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    // Full handshakes only, as the transport makes them.
    SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET);
    if (SSL_CTX_set_default_verify_paths(ctx_) != 1 ||
        SSL_CTX_load_verify_file(ctx_, ca_file.c_str()) != 1) {
      Die("the floor client cannot load its trust store");
    }
  }
  ~BareClient() { SSL_CTX_free(ctx_); }

  // One request on a connection of its own; the answer body, unpacked.
  std::string Exchange(const std::string& method, const std::string& path,
                       const std::string& headers, const std::string& body) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(443);
    inet_pton(AF_INET, address_.c_str(), &sa.sin_addr);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0)
      Die("floor: connect failed");
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), address_.c_str());
    if (SSL_connect(ssl) != 1 || SSL_get_verify_result(ssl) != X509_V_OK)
      Die("floor: handshake failed");
    std::string request =
        absl::StrCat(method, " ", kBase, path, " HTTP/1.1\r\nHost: ", address_, "\r\n", headers);
    if (!body.empty()) absl::StrAppend(&request, "Content-Length: ", body.size(), "\r\n");
    absl::StrAppend(&request, "\r\n", body);
    if (SSL_write(ssl, request.data(), static_cast<int>(request.size())) <= 0)
      Die("floor: write failed");

    std::string in;
    size_t header_end = std::string::npos;
    size_t length = 0;
    char buf[16384];
    while (header_end == std::string::npos || in.size() < header_end + length) {
      const int n = SSL_read(ssl, buf, sizeof(buf));
      if (n <= 0) Die("floor: the answer ended early");
      in.append(buf, static_cast<size_t>(n));
      if (header_end == std::string::npos &&
          (header_end = in.find("\r\n\r\n")) != std::string::npos) {
        header_end += 4;
        length = HeaderNumber(in, "content-length:");
      }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    close(fd);
    std::string answer = in.substr(header_end, length);
    if (HasHeaderText(std::string_view(in).substr(0, header_end), "content-encoding: gzip"))
      answer = Gunzip(answer);
    return answer;
  }

 private:
  static std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  static bool HasHeaderText(std::string_view head, std::string_view lower_text) {
    return Lower(head).find(lower_text) != std::string::npos;
  }
  static size_t HeaderNumber(const std::string& head, std::string_view lower_name) {
    const std::string lower = Lower(head);
    const size_t at = lower.find(lower_name);
    return at == std::string::npos
               ? 0
               : std::strtoull(head.c_str() + at + lower_name.size(), nullptr, 10);
  }
  static std::string Gunzip(const std::string& packed) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) Die("floor: inflateInit2");
    std::string out(packed.size() * 8 + 256, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
  }

  std::string address_;
  SSL_CTX* ctx_ = nullptr;
};

// The access token in a token answer, as far as the floor needs it.
std::string TokenIn(const std::string& answer) {
  constexpr std::string_view kKey = R"("accessToken":")";
  const size_t at = answer.find(kKey);
  if (at == std::string::npos) Die("floor: no token in " + answer);
  const size_t start = at + kKey.size();
  return answer.substr(start, answer.find('"', start) - start);
}

// --- The provider side. ---

struct ProviderUnderTest {
  tfplugin::ProviderCore core{trelvane::Provider()};
  const tfplugin::ProviderCore::ResourceType* rt = nullptr;
  tfplugin::Value state;

  explicit ProviderUnderTest(const std::string& address) {
    using tfplugin::Value;
    const tfplugin::Diagnostics diags = core.Configure(
        Value::ObjectOf(core.provider_type(), {{"cluster_vip", Value::String(address)},
                                               {"cluster_username", Value::String("admin")},
                                               {"cluster_password", Value::String(kPassword)}}));
    if (!diags.empty()) Die("configure failed: " + diags.front().summary);
    rt = core.Find("trelvane_cloud_edition_cluster");
    const Value config =
        Value::ObjectOf(rt->type, {{"cluster_name", Value::String("bench")},
                                   {"node_ips", Value::StringSet({"10.0.0.11"})},
                                   {"cluster_gateway", Value::String("10.0.0.1")},
                                   {"cluster_subnet_mask", Value::String("255.255.255.0")},
                                   {"domain_names", Value::StringSet({})},
                                   {"ntp_servers", Value::StringSet({})},
                                   {"dns_servers", Value::StringSet({"10.0.0.53"})}});
    state = core.PlanChange(*rt, Value::Null(rt->type), config, config)
                .planned.WithAttr("id", Value::String("1"));
  }

  void Read() const {
    const tfplugin::ProviderCore::ReadResult read = core.Read(*rt, state);
    if (!read.diags.empty()) Die("read callback failed: " + read.diags.front().summary);
    if (read.new_state.IsNull()) Die("read callback lost the cluster");
  }
};

struct Series {
  const char* name;
  std::vector<double> ms;
};

void Print(const Series& s) {
  std::printf("  %-28s %8.2f %8.2f\n", s.name, Quantile(s.ms, 0.5), Quantile(s.ms, 0.9));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string address = argc > 2 ? argv[2] : "127.0.17.1";
  if (rounds <= 0) Die("ROUNDS must be positive");

  simulator::Options options;
  options.address = address;
  options.seed_text = absl::StrCat(
      R"({"cluster": {"name": "bench"}, "users": [{"username": "admin", "password": ")", kPassword,
      R"(", "domain": "LOCAL"}]})");
  options.threads = 8;
  simulator::Simulator sim(options);
  if (auto err = sim.Start()) Die("simulator on " + address + ": " + *err);

  char ca_file[] = "/tmp/callback-cost-ca-XXXXXX.pem";
  const int fd = mkstemps(ca_file, 4);
  if (fd < 0) Die("cannot create the CA file");
  close(fd);
  std::ofstream(ca_file) << sim.ca_pem();
  setenv("SSL_CERT_FILE", ca_file, 1);

  ProviderUnderTest provider(address);
  BareClient bare(address, ca_file);
  const std::string token_body =
      absl::StrCat(R"({"domain":"LOCAL","password":")", kPassword, R"(","username":"admin"})");
  const std::string common =
      absl::StrCat("User-Agent: ", operation::kUserAgent, "\r\nAccept: application/json\r\n",
                   "Accept-Encoding: gzip\r\n");

  const Clock::time_point first_start = Clock::now();
  provider.Read();
  const double first_ms = Ms(Clock::now() - first_start);

  Series callback{"callback (provider Read)", {}};
  Series token{"  token request", {}};
  Series query{"  basic information query", {}};
  Series split{"  token + query", {}};
  Series floor_pair{"floor: bare TLS, both", {}};
  Series floor_token{"  token request", {}};
  Series floor_query{"  basic information query", {}};
  for (int i = 0; i < rounds; ++i) {
    Clock::time_point t0 = Clock::now();
    provider.Read();
    callback.ms.push_back(Ms(Clock::now() - t0));

    t0 = Clock::now();
    auto client = managementsdk::NewTrelvaneSdkClient(address, "admin", kPassword, "LOCAL");
    const Clock::time_point t1 = Clock::now();
    if (!client) Die("token request failed: " + client.error().text());
    auto info = (*client)->Cluster()->GetBasicClusterInfo();
    const Clock::time_point t2 = Clock::now();
    if (!info || *info == nullptr) Die("query failed");
    token.ms.push_back(Ms(t1 - t0));
    query.ms.push_back(Ms(t2 - t1));
    split.ms.push_back(Ms(t2 - t0));

    t0 = Clock::now();
    const std::string answer =
        bare.Exchange("POST", "/public/accessTokens",
                      common + "Content-Type: application/json; charset=utf-8\r\n", token_body);
    const Clock::time_point f1 = Clock::now();
    const std::string got =
        bare.Exchange("GET", "/public/basicClusterInfo",
                      absl::StrCat(common, "Authorization: Bearer ", TokenIn(answer), "\r\n"), "");
    const Clock::time_point f2 = Clock::now();
    if (got.find("bench") == std::string::npos) Die("floor: unexpected answer " + got);
    floor_token.ms.push_back(Ms(f1 - t0));
    floor_query.ms.push_back(Ms(f2 - f1));
    floor_pair.ms.push_back(Ms(f2 - t0));
  }
  sim.Stop();
  unlink(ca_file);

  std::printf("callback_cost: %d rounds against trelvane-sim on %s, %u cores\n", rounds,
              address.c_str(), std::thread::hardware_concurrency());
  std::printf("  first callback of the process: %.2f ms\n", first_ms);
  std::printf("  %-28s %8s %8s\n", "ms", "median", "p90");
  for (const Series* s :
       {&callback, &token, &query, &split, &floor_pair, &floor_token, &floor_query})
    Print(*s);
  const double floor_median = Quantile(floor_pair.ms, 0.5);
  std::printf("  callback / floor: median %.2fx, p90 %.2fx\n",
              Quantile(callback.ms, 0.5) / floor_median,
              Quantile(callback.ms, 0.9) / Quantile(floor_pair.ms, 0.9));
  std::printf("  first callback / floor median: %.2fx (%.2f ms beside %.2f ms; steady %.2f ms)\n",
              first_ms / floor_median, first_ms, floor_median, Quantile(callback.ms, 0.5));
  return 0;
}
