// Starts plug-in binaries as the host does and holds their answers to the
// host's rules: launch and handshake, mutual TLS, signals and shutdown, the
// resource lifecycle, and concurrent long calls.
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/conformance/host_check.h"
#include "tests/conformance/host_driver.h"
#include "tests/conformance/host_value.h"
#include "tests/conformance/plugin_process.h"
#include "tests/support/temp_dir.h"
#include "tfplugin/proto/grpc_controller.grpc.pb.h"
#include "tfplugin/proto/grpc_stdio.grpc.pb.h"
#include "tfplugin/proto/health.grpc.pb.h"
#include "tfplugin/proto/tfplugin5.grpc.pb.h"

namespace conformance {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr auto kStartTimeout = seconds(20);

bool PathExists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::unique_ptr<grpc::ClientContext> Ctx(milliseconds timeout = milliseconds(5000)) {
  auto ctx = std::make_unique<grpc::ClientContext>();
  ctx->set_deadline(std::chrono::system_clock::now() + timeout);
  return ctx;
}

grpc::Status HealthCheck(const std::shared_ptr<grpc::Channel>& ch, const std::string& service,
                         grpc::health::v1::HealthCheckResponse* resp) {
  auto stub = grpc::health::v1::Health::NewStub(ch);
  grpc::health::v1::HealthCheckRequest req;
  req.set_service(service);
  return stub->Check(Ctx(milliseconds(3000)).get(), req, resp);
}

// A started plug-in with its parsed handshake.
struct Launched {
  std::unique_ptr<PluginProcess> proc;
  Handshake hs;
  std::string line;
};

Launched Launch(const std::string& binary, LaunchOptions opts = {}) {
  Launched l;
  l.proc = PluginProcess::Start(binary, opts);
  if (l.proc == nullptr) {
    ADD_FAILURE() << "cannot start " << binary;
    return l;
  }
  auto line = l.proc->ReadHandshakeLine(kStartTimeout);
  if (!line.has_value()) {
    ADD_FAILURE() << line.error();
    return l;
  }
  l.line = *line;
  l.hs = ParseHandshake(*line);
  return l;
}

// ---------------------------------------------------------------- launch

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    l_ = Launch(TVTEST_PROVIDER_BIN);
    ASSERT_NE(l_.proc, nullptr);
    ASSERT_GE(l_.hs.fields.size(), 6u) << l_.line;
  }
  std::shared_ptr<grpc::Channel> HostChannel() {
    return l_.proc->Connect(l_.hs, &l_.proc->client_cert());
  }
  Launched l_;
};

TEST_F(LaunchTest, HandshakeLineIsWhatTheHostParses) {
  const auto& f = l_.hs.fields;
  ASSERT_EQ(f.size(), 6u) << l_.line;
  EXPECT_EQ(f[0], "1");
  EXPECT_EQ(f[1], "5");
  EXPECT_EQ(f[2], "unix");
  EXPECT_EQ(f[3].front(), '/') << "socket path must be absolute";
  EXPECT_LT(f[3].size(), 108u);
  EXPECT_EQ(f[4], "grpc");

  const std::string& b64 = f[5];
  EXPECT_EQ(b64.find('='), std::string::npos) << "padded base64";
  auto der = DecodeBase64RawStd(b64);
  ASSERT_TRUE(der.has_value()) << "not standard base64";
  auto* p = reinterpret_cast<const unsigned char*>(der->data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der->size()));
  ASSERT_NE(x, nullptr) << "field 6 is not a DER certificate";
  EXPECT_EQ(X509_check_host(x, "localhost", 0, 0, nullptr), 1) << "SAN localhost";
  EXPECT_EQ(X509_check_purpose(x, X509_PURPOSE_SSL_SERVER, 0), 1) << "serverAuth";
  time_t now = std::time(nullptr);
  EXPECT_LT(X509_cmp_time(X509_get0_notBefore(x), &now), 0);
  EXPECT_GT(X509_cmp_time(X509_get0_notAfter(x), &now), 0);
  X509_free(x);

  // Round trip, so that nothing the plug-in printed later can hide.
  grpc::health::v1::HealthCheckResponse resp;
  ASSERT_TRUE(HealthCheck(HostChannel(), "plugin", &resp).ok());
  EXPECT_EQ(l_.proc->Stdout(), l_.line + "\n") << "stdout carries only the handshake line";
}

TEST_F(LaunchTest, HealthServingOverMutualTls) {
  auto ch = HostChannel();
  for (const char* service : {"plugin", ""}) {
    grpc::health::v1::HealthCheckResponse resp;
    grpc::Status st = HealthCheck(ch, service, &resp);
    ASSERT_TRUE(st.ok()) << "service \"" << service << "\": " << st.error_message();
    EXPECT_EQ(resp.status(), grpc::health::v1::HealthCheckResponse::SERVING);
  }
  grpc::health::v1::HealthCheckResponse resp;
  EXPECT_EQ(HealthCheck(ch, "tfplugin5.Provider", &resp).error_code(), grpc::StatusCode::NOT_FOUND)
      << "only the plug-in and the server as a whole report a status";
}

TEST_F(LaunchTest, RefusesEveryPeerButTheHost) {
  const KeyAndCert stranger = MakeHostCert();
  const KeyAndCert signed_by_host = MakeHostCert(&l_.proc->client_cert());
  const struct {
    const char* who;
    const KeyAndCert* cert;
  } kCases[] = {
      {"no client certificate", nullptr},
      {"another self-signed certificate", &stranger},
      {"a certificate the host's key signed", &signed_by_host},
  };
  for (const auto& c : kCases) {
    grpc::health::v1::HealthCheckResponse resp;
    grpc::Status st = HealthCheck(l_.proc->Connect(l_.hs, c.cert), "plugin", &resp);
    EXPECT_FALSE(st.ok()) << c.who << " was served";
  }
  grpc::health::v1::HealthCheckResponse resp;
  EXPECT_TRUE(HealthCheck(HostChannel(), "plugin", &resp).ok()) << "the host itself was refused";
}

TEST_F(LaunchTest, IgnoresSigint) {
  l_.proc->Signal(SIGINT);
  // A round trip after the signal: the process has run since it was sent.
  grpc::health::v1::HealthCheckResponse resp;
  EXPECT_TRUE(HealthCheck(HostChannel(), "plugin", &resp).ok());
  EXPECT_TRUE(l_.proc->Alive());
}

TEST_F(LaunchTest, ShutdownEndsTheProcessAndRemovesTheSocket) {
  const std::string sock = l_.hs.Address();
  ASSERT_TRUE(PathExists(sock));
  auto stub = plugin::GRPCController::NewStub(HostChannel());
  plugin::Empty req, resp;
  auto start = steady_clock::now();
  grpc::Status st = stub->Shutdown(Ctx().get(), req, &resp);
  // The host ignores the answer; a closing transport is fine too.
  EXPECT_TRUE(st.ok() || st.error_code() == grpc::StatusCode::UNAVAILABLE) << st.error_message();
  auto status = l_.proc->WaitExit(seconds(2));
  ASSERT_TRUE(status.has_value()) << "still running 2 s after Shutdown";
  EXPECT_EQ(*status, 0);
  EXPECT_LT(steady_clock::now() - start, seconds(2));
  EXPECT_FALSE(PathExists(sock));
  EXPECT_FALSE(PathExists(sock.substr(0, sock.rfind('/'))));
}

// The host opens the stdio stream on every start; served, it ends cleanly
// with nothing on it, and the plug-in goes on answering.
TEST_F(LaunchTest, StdioStreamIsServedAndCarriesNothing) {
  auto stub = plugin::GRPCStdio::NewStub(HostChannel());
  auto ctx = Ctx();
  google::protobuf::Empty req;
  auto stream = stub->StreamStdio(ctx.get(), req);
  plugin::StdioData data;
  EXPECT_FALSE(stream->Read(&data));
  grpc::Status st = stream->Finish();
  EXPECT_TRUE(st.ok()) << st.error_code() << " " << st.error_message();
  grpc::health::v1::HealthCheckResponse resp;
  EXPECT_TRUE(HealthCheck(HostChannel(), "plugin", &resp).ok());
}

TEST_F(LaunchTest, SigtermExitsCleanly) {
  const std::string sock = l_.hs.Address();
  l_.proc->Signal(SIGTERM);
  auto status = l_.proc->WaitExit(seconds(2));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(PathExists(sock));
}

TEST(LaunchWithoutTlsTest, PlaintextWithEmptyCertificateField) {
  LaunchOptions opts;
  opts.with_client_cert = false;
  Launched l = Launch(TVTEST_PROVIDER_BIN, opts);
  ASSERT_NE(l.proc, nullptr);
  EXPECT_THAT(l.line, ::testing::EndsWith("|grpc|"));
  grpc::health::v1::HealthCheckResponse resp;
  EXPECT_TRUE(HealthCheck(l.proc->Connect(l.hs, nullptr), "plugin", &resp).ok());
}

TEST(LaunchByHandTest, WithoutCookieExplainsOnStderrAndExits1) {
  LaunchOptions opts;
  opts.with_cookie = false;
  auto proc = PluginProcess::Start(TVTEST_PROVIDER_BIN, opts);
  ASSERT_NE(proc, nullptr);
  auto status = proc->WaitExit(seconds(10));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  proc->JoinOutput();
  EXPECT_EQ(proc->Stdout(), "");
  EXPECT_THAT(proc->Stderr(), ::testing::HasSubstr("Terraform"));
}

TEST(DebugModeTest, PrintsReattachJsonServesPlaintextAndEndsOnCtrlC) {
  LaunchOptions opts;
  opts.with_cookie = false;
  opts.with_client_cert = false;
  opts.args = {"--debug"};
  auto proc = PluginProcess::Start(TVTEST_PROVIDER_BIN, opts);
  ASSERT_NE(proc, nullptr);
  auto deadline = steady_clock::now() + kStartTimeout;
  while (proc->Stdout().find("Ctrl-C") == std::string::npos && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  const std::string out = proc->Stdout();
  EXPECT_THAT(out, ::testing::HasSubstr(
                       "export TF_REATTACH_PROVIDERS='{\"registry.terraform.io/tvtest/tvtest\":"
                       "{\"Protocol\":\"grpc\",\"ProtocolVersion\":5,\"Pid\":" +
                       std::to_string(proc->pid()) + ",\"Test\":true,"));
  const std::string key = "\"String\":\"";
  size_t at = out.find(key);
  ASSERT_NE(at, std::string::npos) << out;
  Handshake hs;
  hs.fields = {
      "1",    "5",
      "unix", out.substr(at + key.size(), out.find('"', at + key.size()) - at - key.size()),
      "grpc", ""};
  grpc::health::v1::HealthCheckResponse resp;
  EXPECT_TRUE(HealthCheck(proc->Connect(hs, nullptr), "plugin", &resp).ok());
  proc->Signal(SIGINT);
  auto status = proc->WaitExit(seconds(2));
  ASSERT_TRUE(status.has_value()) << "Ctrl-C did not end debug mode";
  EXPECT_EQ(*status, 0);
  EXPECT_FALSE(PathExists(hs.Address()));
}

// ---------------------------------------------------------------- protocol

bool HasPath(const std::vector<tfplugin5::AttributePath>& paths, const std::string& attr) {
  for (const auto& p : paths) {
    if (p.steps_size() >= 1 && p.steps(0).attribute_name() == attr) return true;
  }
  return false;
}

class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    l_ = Launch(TVTEST_PROVIDER_BIN);
    ASSERT_NE(l_.proc, nullptr);
    ASSERT_GE(l_.hs.fields.size(), 6u);
    host_ = std::make_unique<HostDriver>(l_.proc->Connect(l_.hs, &l_.proc->client_cert()));
    host_->LoadSchema();
  }
  Launched l_;
  std::unique_ptr<HostDriver> host_;
};

TEST_F(ProtocolTest, ResourceLifecycleSatisfiesTheHostsChecks) {
  HostDriver& h = *host_;
  const std::string kType = "tvtest_thing";
  ASSERT_TRUE(h.schema().resource_schemas().contains(kType));
  ASSERT_EQ(h.schema().data_source_schemas().size(), 1u);

  // Validation and upgrade come before Configure, on an unconfigured provider.
  const HVal provider_config =
      HostDriver::Shape(h.schema().provider().block(), {{"endpoint", HVal::Str("e1")}});
  auto rule = [&](int64_t port) {
    const auto& blocks = h.Block(kType).block_types();
    auto it = std::find_if(blocks.begin(), blocks.end(),
                           [](const auto& b) { return b.type_name() == "rule"; });
    std::map<std::string, HVal> attrs = {{"port", HVal::Num(port)}};
    if (it != blocks.end()) return HostDriver::Shape(it->block(), attrs);
    return HVal::Map({{"port", HVal::Num(port)}, {"proto", HVal::Null()}});
  };
  const HVal config1 = h.Object(kType, {{"name", HVal::Str("alpha")},
                                        {"size", HVal::Num(3)},
                                        {"tags", HVal::Arr({HVal::Str("z"), HVal::Str("a")})},
                                        {"labels", HVal::Map({{"env", HVal::Str("dev")}})},
                                        {"zone", HVal::Str("z1")},
                                        {"secret", HVal::Str("s3cr3t")},
                                        {"rule", HVal::Arr({rule(80)})}});
  h.Validate(kType, config1);
  const HVal stored = h.Object(kType, {{"id", HVal::Str("thing-old")},
                                       {"name", HVal::Str("old")},
                                       {"note", HVal::Str("default-note")},
                                       {"serial", HVal::Str("serial-0")},
                                       {"tags", HVal::Arr({HVal::Str("a")})}});
  const HVal upgraded = h.Upgrade(kType, stored);
  EXPECT_TRUE(Equal(h.TypeOf(kType), upgraded, stored)) << Describe(upgraded);

  h.ConfigureProvider(provider_config);

  // Create.
  HostDriver::Plan create = h.PlanChange(kType, HVal::Null(), config1, "");
  ASSERT_FALSE(create.planned.IsNull());
  EXPECT_TRUE(create.planned.Get("id").IsUnknown()) << "id must be unknown until created";
  HostDriver::Applied created = h.Apply(kType, HVal::Null(), create, config1);
  ASSERT_THAT(created.errors, IsEmpty());
  EXPECT_EQ(created.state.Get("id").s, "thing-alpha");
  EXPECT_EQ(created.state.Get("serial").s, "serial-1");
  EXPECT_EQ(created.state.Get("note").s, "default-note");

  // Refresh changes nothing.
  HVal refreshed = h.Read(kType, created.state, created.priv);
  EXPECT_TRUE(Equal(h.TypeOf(kType), refreshed, created.state)) << Describe(refreshed);

  // The same configuration again plans no change.
  HostDriver::Plan noop = h.PlanChange(kType, refreshed, config1, created.priv);
  EXPECT_TRUE(Equal(h.TypeOf(kType), noop.planned, refreshed)) << "no-op plan differs from state";
  EXPECT_THAT(noop.requires_replace, IsEmpty());

  // In-place update keeps the id and the computed values.
  HVal config2 = config1;
  config2.map["size"] = HVal::Num(4);
  config2.map["tags"] = HVal::Arr({HVal::Str("a"), HVal::Str("m"), HVal::Str("z")});
  config2.map["rule"] = HVal::Arr({rule(80), rule(443)});
  HostDriver::Plan update = h.PlanChange(kType, refreshed, config2, created.priv);
  EXPECT_FALSE(HasPath(update.requires_replace, "zone"));
  EXPECT_EQ(update.planned.Get("id").s, "thing-alpha") << "id planned unknown on an update";
  HostDriver::Applied updated = h.Apply(kType, refreshed, update, config2);
  ASSERT_THAT(updated.errors, IsEmpty());
  EXPECT_EQ(updated.state.Get("size").s, "4");
  EXPECT_EQ(updated.state.Get("rule").arr.size(), 2u);

  // A forces-replacement attribute changes: the plan asks for replacement.
  HVal config3 = config2;
  config3.map["zone"] = HVal::Str("z2");
  HostDriver::Plan replace = h.PlanChange(kType, updated.state, config3, updated.priv);
  EXPECT_TRUE(HasPath(replace.requires_replace, "zone"));

  // Destroy.
  HostDriver::Plan destroy = HostDriver::DestroyPlan(updated.priv);
  HostDriver::Applied gone = h.Apply(kType, updated.state, destroy, HVal::Null());
  EXPECT_THAT(gone.errors, IsEmpty());
  EXPECT_TRUE(gone.state.IsNull());
}

// `terraform import` under Terraform 0.13 is a process of its own
// ([GetSchema Configure ImportResourceState ReadResource]); the plan after it
// starts others, which upgrade and refresh the stored object and plan it
// ([GetSchema Configure UpgradeResourceState ReadResource ...
// ValidateResourceTypeConfig PlanResourceChange]). An import block
// (Terraform 1.5 and later) makes the same calls in the plan's own process.
// Either way the configuration the object matches plans no change.
TEST_F(ProtocolTest, ImportedObjectsPlanNoChangeUnderEitherHostLine) {
  const std::string kType = "tvtest_thing";
  const HVal provider_config =
      HostDriver::Shape(host_->schema().provider().block(), {{"endpoint", HVal::Str("e1")}});
  const HVal config = host_->Object(kType, {{"name", HVal::Str("alpha")}});

  // Terraform 0.13: import in this process, the plan in a fresh one.
  host_->ConfigureProvider(provider_config);
  HostDriver::Imported imported = host_->Import(kType, "thing-alpha");
  ASSERT_THAT(imported.errors, IsEmpty());
  EXPECT_EQ(imported.state.Get("id").s, "thing-alpha");
  EXPECT_EQ(imported.state.Get("serial").s, "serial-1");
  {
    Launched plan_process = Launch(TVTEST_PROVIDER_BIN);
    ASSERT_NE(plan_process.proc, nullptr);
    HostDriver h(plan_process.proc->Connect(plan_process.hs, &plan_process.proc->client_cert()));
    h.LoadSchema();
    h.ConfigureProvider(provider_config);
    const HVal stored = h.Upgrade(kType, imported.state);
    const HVal refreshed = h.Read(kType, stored, imported.priv);
    HostDriver::Plan plan = h.PlanChange(kType, refreshed, config, imported.priv);
    EXPECT_TRUE(Equal(h.TypeOf(kType), plan.planned, refreshed))
        << "the plan after the import changes " << Describe(plan.planned);
  }

  // Terraform 1.5 and later, an import block: all in the plan's process.
  HostDriver::Imported by_block = host_->Import(kType, "thing-alpha");
  ASSERT_THAT(by_block.errors, IsEmpty());
  HostDriver::Plan plan = host_->PlanChange(kType, by_block.state, config, by_block.priv,
                                            {.client_capabilities = true});
  EXPECT_TRUE(Equal(host_->TypeOf(kType), plan.planned, by_block.state));
  EXPECT_THAT(plan.requires_replace, IsEmpty());

  // What cannot be imported imports nothing.
  EXPECT_THAT(host_->Import(kType, "alpha").errors, ::testing::ElementsAre("No such thing"));
  EXPECT_THAT(host_->Import("tvtest_waiter", "w").errors,
              ::testing::ElementsAre("resource tvtest_waiter doesn't support import"));
}

// A data source is validated before the provider is configured and read once
// it is, in the plan of either host line; what the configuration gave comes
// back as it was, with the computed values filled in.
TEST_F(ProtocolTest, DataSourcesValidateUnconfiguredAndReadConfigured) {
  HostDriver& h = *host_;
  const std::string kType = "tvtest_lookup";
  ASSERT_TRUE(h.schema().data_source_schemas().contains(kType));
  auto config = [&](std::map<std::string, HVal> set) {
    return HostDriver::Shape(h.DataBlock(kType), std::move(set));
  };
  EXPECT_THAT(h.ReadData(kType, config({{"name", HVal::Str("alpha")}})).errors,
              ::testing::ElementsAre("The provider is not configured"));

  h.ConfigureProvider(HostDriver::Shape(h.schema().provider().block(), {}));
  HostDriver::DataRead read = h.ReadData(kType, config({{"name", HVal::Str("alpha")}}));
  ASSERT_THAT(read.errors, IsEmpty());
  EXPECT_EQ(read.state.Get("id").s, "lookup-alpha");
  EXPECT_EQ(read.state.Get("size").s, "5");
  EXPECT_EQ(read.state.Get("limit").s, "2");
  ASSERT_EQ(read.state.Get("ports").arr.size(), 2u);
  EXPECT_EQ(read.state.Get("ports").arr[0].Get("port").s, "443");
  EXPECT_EQ(read.state.Get("ports").arr[1].Get("port").s, "442");

  read = h.ReadData(kType, config({{"name", HVal::Str("beta")}, {"limit", HVal::Num(0)}}));
  ASSERT_THAT(read.errors, IsEmpty());
  EXPECT_THAT(read.state.Get("ports").arr, IsEmpty());
  EXPECT_THAT(h.ReadData(kType, config({{"name", HVal::Str("gone")}})).errors,
              ::testing::ElementsAre("No such thing"));
}

// Where a configuration value comes from decides when the host knows it: a
// literal from the start, a variable once it plans (its validation walk sees
// every variable unknown), a value of another resource being created only
// when it applies.
enum class From { kLiteral, kVariable, kOtherResource };
const char* Name(From f) {
  return f == From::kLiteral    ? "a literal"
         : f == From::kVariable ? "a variable"
                                : "another resource";
}

// The host lines and what each shows. Every command runs walks, each in a
// provider process of its own that the host configures (naming its
// version) before it plans or applies: `terraform plan` validates the
// configuration with variables unknown, then, in the plan walk, validates it
// again with the values it knows and plans; `terraform apply` goes on with
// the apply walk, which validates and plans once more, every value known,
// and applies; applying a saved plan is that apply walk alone. Terraform
// 0.13 shows the first validation and the apply, and drops what the later
// validations and the plans say; 1.x shows every call's warnings, and 1.9
// and later send client capabilities.
struct HostLine {
  const char* name;
  const char* version;
  bool client_capabilities;
  bool shows_later_walks;  // the validations and plans after the first validation
};
constexpr HostLine kTerraform013{"Terraform 0.13", "0.13.7", false, false};
constexpr HostLine kTerraform15{"Terraform 1.5", "1.5.7", false, true};
constexpr HostLine kTerraform111{"Terraform 1.11", "1.11.4", true, true};

enum class Command { kPlan, kApply, kApplySaved };
const char* Name(Command c) {
  return c == Command::kPlan ? "plan" : c == Command::kApply ? "apply" : "apply of a saved plan";
}

// How many of `warnings` have `summary`.
int Count(const Diagnostics& warnings, const std::string& summary) {
  return static_cast<int>(std::count_if(warnings.begin(), warnings.end(),
                                        [&](const auto& d) { return d.summary() == summary; }));
}

// Each warning of the configuration shows once per command, in the first
// walk whose validation knows its value, beside the copies the host itself
// makes on 1.x by validating once per walk: the provider adds none of its
// own, except under Terraform 0.13, which hears every check once, at apply
// (a literal's warning has shown in the first validation too). Counts are of
// the warnings the host shows, before it folds those of one summary into one.
TEST_F(ProtocolTest, ChecksOfTheConfigurationShowOncePerCommandOnEveryHostLine) {
  HostDriver& h = *host_;
  const std::string kType = "tvtest_thing";
  struct Case {
    HostLine host;
    Command command;
    From note;
    From enabled;  // size is a literal; the check of it needs `enabled`
    int want_note;
    int want_size;
  };
  const Case cases[] = {
      {kTerraform013, Command::kPlan, From::kLiteral, From::kLiteral, 1, 1},
      {kTerraform013, Command::kPlan, From::kVariable, From::kVariable, 0, 0},
      {kTerraform013, Command::kPlan, From::kOtherResource, From::kOtherResource, 0, 0},
      {kTerraform013, Command::kApply, From::kLiteral, From::kLiteral, 2, 2},
      {kTerraform013, Command::kApply, From::kVariable, From::kVariable, 1, 1},
      {kTerraform013, Command::kApply, From::kOtherResource, From::kOtherResource, 1, 1},
      {kTerraform013, Command::kApplySaved, From::kLiteral, From::kVariable, 1, 1},
      {kTerraform013, Command::kApplySaved, From::kOtherResource, From::kLiteral, 1, 1},
      {kTerraform15, Command::kPlan, From::kLiteral, From::kLiteral, 2, 2},
      {kTerraform15, Command::kPlan, From::kVariable, From::kVariable, 1, 1},
      {kTerraform15, Command::kApply, From::kLiteral, From::kLiteral, 3, 3},
      {kTerraform15, Command::kApply, From::kOtherResource, From::kOtherResource, 1, 1},
      {kTerraform111, Command::kPlan, From::kLiteral, From::kLiteral, 2, 2},
      {kTerraform111, Command::kPlan, From::kVariable, From::kVariable, 1, 1},
      {kTerraform111, Command::kPlan, From::kOtherResource, From::kOtherResource, 0, 0},
      {kTerraform111, Command::kApply, From::kLiteral, From::kLiteral, 3, 3},
      {kTerraform111, Command::kApply, From::kVariable, From::kVariable, 2, 2},
      {kTerraform111, Command::kApply, From::kOtherResource, From::kOtherResource, 1, 1},
      {kTerraform111, Command::kApplySaved, From::kLiteral, From::kOtherResource, 1, 1},
  };
  const HVal provider_config = HostDriver::Shape(h.schema().provider().block(), {});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.host.name << ", " << Name(c.command) << ", note from "
                                      << Name(c.note) << ", enabled from " << Name(c.enabled));
    // The configuration in the validation walk (0), the plan walk (1) and the
    // apply walk (2).
    auto config = [&](int walk) {
      auto known = [&](From f) {
        return walk >= (f == From::kLiteral ? 0 : f == From::kVariable ? 1 : 2);
      };
      return h.Object(kType, {{"name", HVal::Str("alpha")},
                              {"note", known(c.note) ? HVal::Str("unheard-of") : HVal::Unknown()},
                              {"size", HVal::Num(3)},
                              {"enabled", known(c.enabled) ? HVal::Bool(false) : HVal::Unknown()}});
    };
    const HostCapabilities options{.client_capabilities = c.host.client_capabilities};
    Diagnostics shown;
    auto show = [&](const Diagnostics& ds) { shown.insert(shown.end(), ds.begin(), ds.end()); };
    // Validation, then a plan, in a walk of the host's own.
    auto plan_walk = [&](int walk) {
      h.ConfigureProvider(provider_config, c.host.version);
      HostDriver::Plan plan = h.PlanChange(kType, HVal::Null(), config(walk), "", options);
      if (c.host.shows_later_walks) {
        show(plan.validate_warnings);
        show(plan.warnings);
      }
      return plan;
    };
    if (c.command != Command::kApplySaved) show(h.Validate(kType, config(0), options));
    if (c.command != Command::kApplySaved) plan_walk(1);
    if (c.command != Command::kPlan) {
      HostDriver::Plan plan = plan_walk(2);
      HostDriver::Applied applied = h.Apply(kType, HVal::Null(), plan, config(2));
      EXPECT_THAT(applied.errors, IsEmpty());
      show(applied.warnings);
    }
    EXPECT_EQ(Count(shown, "Unheard-of note"), c.want_note);
    EXPECT_EQ(Count(shown, "size has no effect"), c.want_size);
  }
}

// A write-only value goes from the configuration to the create and nowhere
// else: under Terraform 1.11 the plan and the stored state hold null (the
// host's checks refuse anything else); a host without the capability is
// refused the configuration at validation, naming the version it needs, and
// the same configuration without it is accepted as before.
TEST_F(ProtocolTest, WriteOnlyValuesNeedTheCapabilityAndStayOutOfTheState) {
  HostDriver& h = *host_;
  const std::string kType = "tvtest_thing";
  const std::string secret = "wo-s3cr3t-value";
  const HVal with = h.Object(kType, {{"name", HVal::Str("wo")}, {"secret_wo", HVal::Str(secret)}});
  const HVal without = h.Object(kType, {{"name", HVal::Str("wo")}});

  const HostCapabilities v111{.client_capabilities = true, .write_only_allowed = true};
  for (HostCapabilities old : {HostCapabilities{}, HostCapabilities{.client_capabilities = true}}) {
    auto refused = h.ValidateAnswer(kType, with, old);
    ASSERT_EQ(refused.diagnostics_size(), 1);
    EXPECT_EQ(refused.diagnostics(0).severity(), tfplugin5::Diagnostic::ERROR);
    EXPECT_EQ(refused.diagnostics(0).summary(), "secret_wo needs Terraform 1.11 or later");
    EXPECT_EQ(h.ValidateAnswer(kType, without, old).diagnostics_size(), 0);
  }

  h.ConfigureProvider(HostDriver::Shape(h.schema().provider().block(), {}), "1.11.4");
  HostDriver::Plan plan = h.PlanChange(kType, HVal::Null(), with, "", v111);
  EXPECT_TRUE(plan.planned.Get("secret_wo").IsNull());
  HostDriver::Applied created = h.Apply(kType, HVal::Null(), plan, with);
  ASSERT_THAT(created.errors, IsEmpty());
  EXPECT_TRUE(created.state.Get("secret_wo").IsNull());
  EXPECT_EQ(EncodeJson(created.state).find(secret), std::string::npos);
  HVal refreshed = h.Read(kType, created.state, created.priv);
  EXPECT_TRUE(refreshed.Get("secret_wo").IsNull());
  ASSERT_TRUE(l_.proc->WaitForStderr(
      "write-only secret of " + std::to_string(secret.size()) + " bytes", 1, seconds(5)));
  EXPECT_EQ(l_.proc->Stderr().find(secret), std::string::npos);
}

TEST_F(ProtocolTest, SixtyFourLongCallsStopTogetherWhileTheServerKeepsAnswering) {
  HostDriver& h = *host_;
  const std::string kType = "tvtest_waiter";
  h.ConfigureProvider(HostDriver::Shape(h.schema().provider().block(), {}));
  const HVal config = h.Object(kType, {{"name", HVal::Str("w")}});
  HostDriver::Plan plan = h.PlanChange(kType, HVal::Null(), config, "");

  constexpr int kCalls = 64;
  std::atomic<int> returned{0};
  std::atomic<int> with_error{0};
  std::vector<std::thread> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.emplace_back([&] {
      tfplugin5::ApplyResourceChange::Request req;
      req.set_type_name(kType);
      *req.mutable_prior_state() = Dyn(HVal::Null());
      *req.mutable_planned_state() = Dyn(plan.planned);
      *req.mutable_config() = Dyn(config);
      req.set_planned_private(plan.priv);
      tfplugin5::ApplyResourceChange::Response resp;
      grpc::Status st = h.stub().ApplyResourceChange(Ctx(milliseconds(60000)).get(), req, &resp);
      if (st.ok()) {
        for (const auto& d : resp.diagnostics()) {
          if (d.severity() == tfplugin5::Diagnostic::ERROR) {
            with_error++;
            break;
          }
        }
      }
      returned++;
    });
  }
  ASSERT_TRUE(l_.proc->WaitForStderr("tvtest_waiter: waiting", kCalls, seconds(20)))
      << "not all calls are waiting at once";
  EXPECT_EQ(returned.load(), 0);

  tfplugin5::GetProviderSchema::Request sreq;
  tfplugin5::GetProviderSchema::Response sresp;
  EXPECT_TRUE(h.stub().GetSchema(Ctx(milliseconds(2000)).get(), sreq, &sresp).ok())
      << "GetSchema blocked behind the waiting calls";

  tfplugin5::Stop::Request stop;
  tfplugin5::Stop::Response stop_resp;
  auto start = steady_clock::now();
  ASSERT_TRUE(h.stub().Stop(Ctx(milliseconds(2000)).get(), stop, &stop_resp).ok());
  EXPECT_EQ(stop_resp.error(), "");
  for (auto& t : calls) t.join();
  EXPECT_LT(steady_clock::now() - start, milliseconds(1000))
      << "Stop did not end the waits within a second";
  EXPECT_EQ(with_error.load(), kCalls) << "an interrupted create must report an error";
}

TEST(ShippedProviderTest, SchemaPassesTheHostsLoadRules) {
  Launched l = Launch(SHIPPED_PROVIDER_BIN);
  ASSERT_NE(l.proc, nullptr);
  ASSERT_GE(l.hs.fields.size(), 6u);
  HostDriver h(l.proc->Connect(l.hs, &l.proc->client_cert()));
  h.LoadSchema();
  std::vector<std::string> data_sources;
  for (const auto& [name, schema] : h.schema().data_source_schemas()) data_sources.push_back(name);
  std::sort(data_sources.begin(), data_sources.end());
  EXPECT_THAT(data_sources,
              ::testing::ElementsAre("trelvane_cluster", "trelvane_job_runs", "trelvane_job_vmware",
                                     "trelvane_protection_policy", "trelvane_source_vmware",
                                     "trelvane_storage_domain", "trelvane_vmware_vm_snapshots"));
  std::map<std::string, tfplugin5::Schema::Attribute> attrs;
  for (const auto& a : h.schema().provider().block().attributes()) attrs[a.name()] = a;
  for (const char* name :
       {"cluster_vip", "cluster_username", "cluster_password", "cluster_domain"}) {
    ASSERT_TRUE(attrs.contains(name)) << name;
    EXPECT_EQ(attrs[name].type(), "\"string\"") << name;
    EXPECT_EQ(attrs[name].sensitive(), std::string(name) == "cluster_password") << name;
  }
  EXPECT_EQ(attrs.size(), 4u);
  // A block may leave every setting out (each has its variable), but
  // Configure refuses the empty ones, before any request.
  tfplugin5::Configure::Request req;
  req.set_terraform_version("1.11.4");
  *req.mutable_config() = Dyn(HostDriver::Shape(h.schema().provider().block(), {}));
  tfplugin5::Configure::Response resp;
  grpc::ClientContext ctx;
  ASSERT_TRUE(h.stub().Configure(&ctx, req, &resp).ok());
  std::vector<std::string> refused;
  for (const auto& d : resp.diagnostics()) {
    EXPECT_EQ(d.severity(), tfplugin5::Diagnostic::ERROR);
    refused.push_back(d.attribute().steps(0).attribute_name() + ": " + d.summary());
  }
  EXPECT_THAT(refused, ::testing::ElementsAre("cluster_vip: cluster_vip is empty",
                                              "cluster_username: cluster_username is empty",
                                              "cluster_password: cluster_password is empty"));
  h.ConfigureProvider(
      HostDriver::Shape(h.schema().provider().block(), {{"cluster_vip", HVal::Str("127.45.0.1")},
                                                        {"cluster_username", HVal::Str("admin")},
                                                        {"cluster_password", HVal::Str("pw")}}));
}

// The plug-in holds every password and token of its provider blocks: a crash
// must leave no core file in the working directory, only a trace on stderr,
// which the host logs and shows. Started with core files allowed, in a
// directory of its own, the shipped binary gets each fatal signal while it
// serves; SIGQUIT, which it does not handle, shows that the kernel itself
// writes no core. With TRELVANE_CORE_DUMPS=1 a core is written, which also
// shows that this machine would write one.
TEST(ShippedProviderTest, FatalSignalsPrintATraceAndWriteNoCore) {
  struct Case {
    int signal;
    bool core_dumps;
    int want_exit;  // exit status, or minus the signal that ended it
    std::string want_first_line;
    bool want_core;
  };
  const Case cases[] = {
      {SIGSEGV, false, 2, "fatal error: SIGSEGV: segmentation violation", false},
      {SIGBUS, false, 2, "fatal error: SIGBUS: bus error", false},
      {SIGILL, false, 2, "fatal error: SIGILL: illegal instruction", false},
      {SIGFPE, false, 2, "fatal error: SIGFPE: floating-point exception", false},
      {SIGABRT, false, 2, "fatal error: SIGABRT: abort", false},
      {SIGQUIT, false, -SIGQUIT, "", false},
      {SIGSEGV, true, -SIGSEGV, "fatal error: SIGSEGV: segmentation violation", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.core_dumps ? ", core dumps on" : ""));
    tests::support::TempDir dir("trelvane-crash");
    LaunchOptions opts;
    opts.working_dir = dir.path();
    opts.allow_core_files = true;
    if (c.core_dumps) opts.extra_env["TRELVANE_CORE_DUMPS"] = "1";
    Launched l = Launch(SHIPPED_PROVIDER_BIN, opts);
    ASSERT_NE(l.proc, nullptr);
    l.proc->Signal(c.signal);
    EXPECT_EQ(l.proc->WaitExit(milliseconds(20000)), c.want_exit);
    l.proc->JoinOutput();
    const std::string err = l.proc->Stderr();
    if (c.want_first_line.empty()) {
      EXPECT_THAT(err, Not(HasSubstr("fatal error")));
    } else {
      EXPECT_THAT(err, HasSubstr(c.want_first_line + "\n")) << err;
      // One frame at least, with its offset in the executable.
      EXPECT_THAT(err, ContainsRegex("\n  #0 0x[0-9a-f]+ exe\\+0x[0-9a-f]+")) << err;
    }
    std::vector<std::string> cores;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().filename().string().starts_with("core")) cores.push_back(e.path());
    }
    if (c.want_core && cores.empty()) {
      GTEST_SKIP() << "this machine writes no core file even when allowed "
                      "(/proc/sys/kernel/core_pattern, the hard limit of ulimit -c): the "
                      "cases above show the trace only";
    }
    EXPECT_EQ(!cores.empty(), c.want_core) << ::testing::PrintToString(cores);
  }
}

}  // namespace
}  // namespace conformance
