// Test fixtures for the provider's resource tests: a log capture, the
// in-process simulator behind HTTPS on a loopback address, the seed that
// starts it, and the provider driven the way the host drives it. Built into
// the test-only library trelvane_testkit.
#ifndef TRELVANE_TRELVANE_TESTKIT_RESOURCE_FIXTURE_H_
#define TRELVANE_TRELVANE_TESTKIT_RESOURCE_FIXTURE_H_

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_format.h"
#include "simulator/server.h"
#include "tests/support/test_ca.h"
#include "tfplugin/log.h"
#include "tfplugin/provider_core.h"
#include "tfplugin/testkit/fake_clock.h"
#include "trelvane/provider.h"

namespace trelvane::testkit {

// The password of the seeded "admin" user; Host signs in with it by default.
inline constexpr char kPassword[] = "pw-admin";

// A node with the cluster record `cluster_json` ({} for a node that is not
// part of a cluster yet) and one user, "admin" in domain LOCAL. Formation and
// dissolution take `form` and `destroy` status queries.
std::string Seed(std::string_view cluster_json = "{}", int form = 0, int destroy = 0);

// Collects log lines for the lifetime of the object; one at a time.
class LogCapture {
 public:
  LogCapture() { tfplugin::SetLogSinkForTesting(&LogCapture::Sink, this); }
  ~LogCapture() { tfplugin::SetLogSinkForTesting(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  static void Sink(std::string_view line, void* ctx) {
    static_cast<LogCapture*>(ctx)->lines_.emplace_back(line);
  }
  std::vector<std::string> lines_;
};

// A request the simulator received.
struct Sent {
  std::string method;
  std::string path;                                             // relative to the API base
  std::string body;                                             // as sent, secrets included
  std::vector<std::pair<std::string, std::string>> query = {};  // decoded pairs, in the order sent
};

// The simulator on port 443 of `ip`, with a certificate from the test CA
// that the process trusts. Its request log keeps bodies exactly as sent.
class SimCluster {
 public:
  explicit SimCluster(std::string ip) : ip_(std::move(ip)) {}
  ~SimCluster() {
    if (sim_) sim_->Stop();
    for (const std::string& f : files_) std::remove(f.c_str());
  }
  SimCluster(const SimCluster&) = delete;
  SimCluster& operator=(const SimCluster&) = delete;

  // Worker threads of the simulator (default 4); takes effect at Start.
  void set_threads(int threads) { threads_ = threads; }
  // Starts serving `seed`; false (with a test failure) if it cannot.
  bool Start(const std::string& seed = Seed());

  // Starts over from `seed`: state, faults and request log.
  void Reset(const std::string& seed) {
    ASSERT_EQ(sim_->state().Load(simulator::bjson::parse(seed)), std::nullopt);
    sim_->faults().Clear();
    sim_->requests().Clear();
  }
  // Adds a fault rule, as JSON text or as an object.
  void Fault(std::string_view rule) {
    ASSERT_EQ(sim_->faults().Add(simulator::bjson::parse(rule)), std::nullopt);
  }
  void Fault(const simulator::bjson::object& rule) {
    ASSERT_EQ(sim_->faults().Add(rule), std::nullopt);
  }

  // Every request since the start or the last Reset, in order.
  std::vector<Sent> Requests() const;
  // How many requests went to `method` `path` (relative to the API base).
  int Count(std::string_view method, std::string_view path) const {
    int n = 0;
    for (const Sent& s : Requests()) n += s.method == method && s.path == path;
    return n;
  }
  // How many requests were not token requests.
  int CountOthers() const {
    return static_cast<int>(Requests().size()) - Count("POST", kTokenPath);
  }
  // "METHOD path" of each request, in order, without the token requests.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const Sent& s : Requests()) {
      if (s.path != kTokenPath) out.push_back(s.method + " " + s.path);
    }
    return out;
  }
  // The simulator's state as its admin endpoint shows it.
  simulator::bjson::object State() const { return sim_->state().Dump(); }
  // The formed cluster's id as JSON text; "" while there is none.
  std::string ClusterId() const {
    simulator::bjson::object dump = sim_->state().Dump();
    const simulator::bjson::value* id = dump.if_contains("clusterId");
    return id != nullptr ? simulator::bjson::serialize(*id) : "";
  }
  const std::string& ip() const { return ip_; }

 private:
  static constexpr std::string_view kTokenPath = "/public/accessTokens";

  // Writes a PEM file that lives as long as this object.
  std::string WritePem(const std::function<int(FILE*)>& write);

  std::string ip_;
  int threads_ = 4;
  std::unique_ptr<simulator::Simulator> sim_;
  std::vector<std::string> files_;
};

// The provider as a current host drives it (one that takes write-only
// values): configured once for `ip` as "admin" with `password` and the
// variables `env`, then plan and apply, read and destroy of any of its
// resource types.
class Host {
 public:
  using Env = std::map<std::string, std::string>;
  explicit Host(const std::string& ip, std::string password = kPassword, Env env = {})
      : core_(Provider(),
              [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
                auto it = env.find(std::string(name));
                if (it == env.end()) return std::nullopt;
                return it->second;
              }) {
    // An empty address reaches the callbacks only as one the host did not
    // know when it configured the provider: an empty one is refused there.
    tfplugin::Value vip = ip.empty() ? tfplugin::Value::Unknown(tfplugin::Type::String())
                                     : tfplugin::Value::String(ip);
    tfplugin::Value config = tfplugin::Value::ObjectOf(
        core_.provider_type(), {{"cluster_vip", vip},
                                {"cluster_username", tfplugin::Value::String("admin")},
                                {"cluster_password", tfplugin::Value::String(password)}});
    EXPECT_THAT(core_.Configure(config), ::testing::IsEmpty());
  }

  const tfplugin::ProviderCore::ResourceType& Rt(const std::string& type) const {
    const auto* rt = core_.Find(type);
    EXPECT_NE(rt, nullptr) << type;
    return *rt;
  }
  const tfplugin::ProviderCore::DataSourceType& Dt(const std::string& type) const {
    const auto* dt = core_.FindDataSource(type);
    EXPECT_NE(dt, nullptr) << type;
    return *dt;
  }
  tfplugin::Value Config(const std::string& type, tfplugin::Value::Attributes attrs) const {
    return tfplugin::Value::ObjectOf(Rt(type).type, std::move(attrs));
  }
  // Plans and applies the creation of `attrs`.
  tfplugin::ProviderCore::ApplyResult Create(const std::string& type,
                                             const tfplugin::Value::Attributes& attrs) const {
    const auto& rt = Rt(type);
    tfplugin::Value config = Config(type, attrs);
    tfplugin::Plan plan = core_.PlanChange(rt, tfplugin::Value::Null(rt.type), config, config,
                                           /*write_only_allowed=*/true);
    return core_.Apply(rt, tfplugin::Value::Null(rt.type), plan.planned, "", config);
  }
  // Refreshes `state`, stored with the private data `private_data`.
  tfplugin::ProviderCore::ReadResult Read(const std::string& type, const tfplugin::Value& state,
                                          std::string private_data = "") const {
    return core_.Read(Rt(type), state, std::move(private_data));
  }
  // The diagnostics of validating the configuration `attrs`.
  tfplugin::Diagnostics Validate(const std::string& type,
                                 const tfplugin::Value::Attributes& attrs) const {
    return core_.Validate(Rt(type), Config(type, attrs));
  }
  // Plans the change from `prior` to `attrs`, keeping its id.
  tfplugin::Plan PlanUpdate(const std::string& type, const tfplugin::Value& prior,
                            const tfplugin::Value::Attributes& attrs) const {
    tfplugin::Value config = Config(type, attrs);
    return core_.PlanChange(Rt(type), prior, config.WithAttr("id", prior.GetAttr("id")), config,
                            /*write_only_allowed=*/true);
  }
  // Plans and applies the change from `prior` to `attrs`, keeping its id.
  tfplugin::ProviderCore::ApplyResult Update(const std::string& type, const tfplugin::Value& prior,
                                             const tfplugin::Value::Attributes& attrs) const {
    return core_.Apply(Rt(type), prior, PlanUpdate(type, prior, attrs).planned, "",
                       Config(type, attrs));
  }
  tfplugin::ProviderCore::ApplyResult Destroy(const std::string& type, const tfplugin::Value& prior,
                                              std::string private_data = "") const {
    return core_.Apply(Rt(type), prior, tfplugin::Value::Null(Rt(type).type),
                       std::move(private_data));
  }
  // Imports the object `text` names, as `terraform import` and an import
  // block do, before the refresh that follows it.
  tfplugin::ProviderCore::ImportResult Import(const std::string& type,
                                              const std::string& text) const {
    return core_.Import(Rt(type), text);
  }
  // Reads the data source `type` for the configuration `attrs`.
  tfplugin::ProviderCore::DataSourceResult ReadData(
      const std::string& type, const tfplugin::Value::Attributes& attrs) const {
    const auto& dt = Dt(type);
    return core_.ReadDataSource(dt, tfplugin::Value::ObjectOf(dt.type, attrs));
  }
  // The diagnostics of validating the data source configuration `attrs`.
  tfplugin::Diagnostics ValidateData(const std::string& type,
                                     const tfplugin::Value::Attributes& attrs) const {
    const auto& dt = Dt(type);
    return core_.ValidateDataSource(dt, tfplugin::Value::ObjectOf(dt.type, attrs));
  }
  // A stored state: the planned create of `attrs` with identifier `id`.
  tfplugin::Value State(const std::string& type, const tfplugin::Value::Attributes& attrs,
                        const std::string& id) const {
    const auto& rt = Rt(type);
    tfplugin::Value config = Config(type, attrs);
    return core_
        .PlanChange(rt, tfplugin::Value::Null(rt.type), config, config,
                    /*write_only_allowed=*/true)
        .planned.WithAttr("id", tfplugin::Value::String(id));
  }

 private:
  tfplugin::ProviderCore core_;
};

// Fault rules as the simulator takes them; `body` is sent as it stands.
inline simulator::bjson::object Rule(std::string_view method, std::string_view path,
                                     std::string_view action, int status = 200,
                                     std::optional<std::string> body = std::nullopt) {
  simulator::bjson::object rule{
      {"method", method}, {"path", path}, {"action", action}, {"status", status}};
  if (body) rule["body"] = *body;
  return rule;
}
inline simulator::bjson::object Malformed(std::string_view method, std::string_view path) {
  return Rule(method, path, "malformed");
}
inline simulator::bjson::object Truncated(std::string_view method, std::string_view path) {
  return Rule(method, path, "truncate");
}
inline simulator::bjson::object Closed(std::string_view method, std::string_view path) {
  return Rule(method, path, "close");
}
inline simulator::bjson::object Answer(std::string_view method, std::string_view path, int status,
                                       std::string body) {
  return Rule(method, path, "respond", status, std::move(body));
}

// The sleeps of `clock`, in whole seconds.
inline std::vector<std::chrono::seconds> Slept(const tfplugin::FakeClock& clock) {
  std::vector<std::chrono::seconds> out;
  for (auto d : clock.Sleeps()) out.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
  return out;
}

// The summaries of `diags`, in order.
inline std::vector<std::string> Summaries(const tfplugin::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d.summary);
  return out;
}
// The summaries of the diagnostics of `severity` in `diags`, in order.
inline std::vector<std::string> Summaries(const tfplugin::Diagnostics& diags,
                                          tfplugin::Diagnostic::Severity severity) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    if (d.severity == severity) out.push_back(d.summary);
  }
  return out;
}
// The summaries of the warnings, or of the errors, among `diags`, in order.
inline std::vector<std::string> WarningsOf(const tfplugin::Diagnostics& diags) {
  return Summaries(diags, tfplugin::Diagnostic::Severity::kWarning);
}
inline std::vector<std::string> ErrorsOf(const tfplugin::Diagnostics& diags) {
  return Summaries(diags, tfplugin::Diagnostic::Severity::kError);
}

// A test on a virtual clock of its own that captures the log.
class ClockedTest : public ::testing::Test {
 protected:
  ClockedTest() { NewClock(); }
  ~ClockedTest() override { tfplugin::SetClockForTesting(nullptr); }

  // A fresh virtual clock for the next case.
  tfplugin::FakeClock& NewClock() {
    auto next = std::make_unique<tfplugin::FakeClock>();
    tfplugin::SetClockForTesting(next.get());
    clock_ = std::move(next);
    return *clock_;
  }
  bool Logged(const std::string& line) const {
    return std::find(log_.lines().begin(), log_.lines().end(), line) != log_.lines().end();
  }

  std::unique_ptr<tfplugin::FakeClock> clock_;
  LogCapture log_;
};

}  // namespace trelvane::testkit

#endif  // TRELVANE_TRELVANE_TESTKIT_RESOURCE_FIXTURE_H_
