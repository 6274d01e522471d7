// Every create callback against an answer that the cluster accepted (200 or
// 201, the request carried out) but that cannot be read: not JSON, not UTF-8,
// of the wrong shape, cut off, stalled. What the cluster made is in the
// state: a new object found as for an accepted answer that names no
// identifier, a run started or stopped, a restore task cancelled. Where the
// identifier cannot be found either, the create's error says that the object
// may exist. A request the cluster refused, or that got no answer, fails as
// before and leaves nothing. One simulator per test on 127.48.0.1 -
// 127.48.0.5, on the virtual clock.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/escaping.h"
#include "simulator/default_seed.h"
#include "simulator/server.h"
#include "trelvane/testkit/resource_fixture.h"
#include "unirest/unirest.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testkit::ErrorsOf;
using testkit::Host;
using testkit::kPassword;
using testkit::SimCluster;
using testkit::WarningsOf;
using tfplugin::Value;

Value Strings(std::vector<std::string> v) { return Value::StringSet(std::move(v)); }

// The built-in seed with a password for its admin, and runs, restores and
// their cancellations that end at the first check. `running` adds a run in
// progress (which then stays so until it is cancelled), `restore_tasks` the
// restore tasks.
std::string SeedWith(std::string_view running = "", std::string_view restore_tasks = "") {
  bjson::object seed = bjson::parse(simulator::DefaultSeed()).as_object();
  for (bjson::value& user : seed.at("users").as_array()) user.as_object()["password"] = kPassword;
  seed["settings"] = bjson::parse(
      R"({"runQueries": 0, "runCancelQueries": 0, "restoreQueries": 0, "restoreCancelQueries": 0})");
  if (!running.empty()) {
    seed.at("runs").as_array().push_back(bjson::parse(running));
    seed["settings"].as_object()["runQueries"] = 100;
  }
  if (!restore_tasks.empty()) seed["restoreTasks"] = bjson::parse(restore_tasks);
  return bjson::serialize(seed);
}

// The id of the first element of `list` whose `key` is `value`, as text, or
// "" when there is none (and `also`, when given, does not hold for it).
std::string IdOf(const bjson::object& state, std::string_view list, std::string_view key,
                 std::string_view value,
                 const std::function<bool(const bjson::object&)>& also = nullptr) {
  const bjson::value* items = state.if_contains(list);
  if (items == nullptr) return "";
  for (const bjson::value& item : items->as_array()) {
    const bjson::object& o = item.as_object();
    const bjson::value* v = o.if_contains(key);
    if (v == nullptr || !v->is_string() || v->as_string() != value) continue;
    if (also && !also(o)) return "";
    return bjson::serialize(o.at("id"));
  }
  return "";
}

// The seed's job "Web servers".
std::string WebJobId(const bjson::object& state) {
  return IdOf(state, "jobs", "name", "Web servers");
}

// The runs of "Web servers" whose status is one of `statuses`.
int WebRuns(const bjson::object& state, std::vector<std::string_view> statuses) {
  const std::string job = WebJobId(state);
  int n = 0;
  for (const bjson::value& run : state.at("runs").as_array()) {
    const bjson::object& r = run.as_object();
    const std::string_view status = r.at("backupRun").as_object().at("status").as_string();
    n += bjson::serialize(r.at("jobId")) == job &&
         std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }
  return n;
}

// A create callback, and how to tell what the cluster made of its request.
struct Create {
  std::string name;
  std::string type;
  Value::Attributes attrs;
  std::string seed;
  std::string method;
  std::string path;    // of the request that creates; {id} stands for the one segment
  std::string failed;  // the error when that request is refused
  // The listing that finds the identifier an answer did not give, as
  // method and path, and how many requests to it come before the create;
  // none for the clusters (they go by their name) and for runs and cancels
  // (the identifier is known before).
  std::string listing = "";
  int listing_before = 0;
  // The identifier the state must hold once the cluster carried the request
  // out; "" while it has not.
  std::function<std::string(const bjson::object& state)> done = nullptr;
};

std::vector<Create> Clusters() {
  const Value::Attributes network = {{"cluster_name", Value::String("c1")},
                                     {"cluster_gateway", Value::String("10.0.0.1")},
                                     {"cluster_subnet_mask", Value::String("255.255.255.0")},
                                     {"domain_names", Strings({})},
                                     {"ntp_servers", Strings({"ntp1.example"})},
                                     {"dns_servers", Strings({"10.0.0.53"})}};
  auto with = [&network](Value::Attributes more) {
    for (auto& [k, v] : network) more.emplace(k, v);
    return more;
  };
  // A cluster whose answer is not read goes by its name.
  auto formed = [](const bjson::object& state) -> std::string {
    for (std::string_view key : {"cluster", "clusterChange"}) {
      const bjson::value* c = state.if_contains(key);
      const bjson::value* name = c != nullptr ? c->as_object().if_contains("name") : nullptr;
      if (name != nullptr && name->is_string() && name->as_string() == "c1") return "c1";
    }
    return "";
  };
  const tfplugin::Type node = tfplugin::Type::Object(
      {{"node_ip", tfplugin::Type::String()}, {"node_ipmi_ip", tfplugin::Type::String()}});
  const Value nodes =
      Value::Set(node, {Value::Object({{"node_ip", Value::String("10.0.0.11")},
                                       {"node_ipmi_ip", Value::String("10.1.0.11")}})});
  const Value::Attributes vips = {{"virtual_ips", Strings({"10.0.0.100"})},
                                  {"virtual_ip_hostname", Value::String("c1-vip.example")}};
  Value::Attributes physical = vips;
  physical.insert({{"ipmi_gateway", Value::String("10.1.0.1")},
                   {"ipmi_subnet_mask", Value::String("255.255.0.0")},
                   {"ipmi_username", Value::String("ipmi-admin")},
                   {"ipmi_password", Value::String("ipmi-pw")},
                   {"node_configs", nodes}});
  Value::Attributes virtual_edition = vips;
  virtual_edition["node_ips"] = Strings({"10.0.0.11"});
  auto edition = [&](std::string word, Value::Attributes attrs, std::string path,
                     std::string failed) {
    return Create{.name = word + " edition cluster",
                  .type = "trelvane_" + word + "_edition_cluster",
                  .attrs = with(std::move(attrs)),
                  .seed = SeedWith(),
                  .method = "POST",
                  .path = std::move(path),
                  .failed = std::move(failed),
                  .done = formed};
  };
  return {
      edition("cloud", {{"node_ips", Strings({"10.0.0.11"})}}, "/public/clusters/cloudEdition",
              "Failed to create a cloud edition cluster"),
      edition("virtual", virtual_edition, "/public/clusters/virtualEdition",
              "Failed to create virtual edition cluster"),
      edition("physical", physical, "/public/clusters/physicalEdition",
              "Failed to create physical edition cluster"),
  };
}

// A fault of the request that creates.
struct Fault {
  std::string name;
  bjson::object rule;          // without method and path
  bool accepted;               // the status accepted the request
  bool listing_fails = false;  // the listing that would find the identifier fails too
  bool stalls = false;         // the answer stalls: the stall rule's window is short
};

std::vector<Fault> Faults() {
  const std::string not_utf8 = "{\"id\": 7, \"name\": \"caf\xe9 \x9b\xff\"}";
  return {
      {"not JSON", {{"action", "malformed"}, {"serve", true}}, true},
      {"not UTF-8",
       {{"status", 201}, {"bodyBase64", absl::Base64Escape(not_utf8)}, {"serve", true}},
       true},
      {"of the wrong shape", {{"status", 201}, {"body", R"([{"id": 7}])"}, {"serve", true}}, true},
      {"cut off", {{"action", "truncate"}, {"serve", true}}, true},
      {"stalled", {{"action", "drip"}, {"serve", true}}, true, false, true},
      {"not JSON, and the listing fails", {{"action", "malformed"}, {"serve", true}}, true, true},
      {"refused", {{"status", 500}}, false},
      {"never answered", {{"action", "close"}}, false},
  };
}

class AcceptedAnswersTest : public testkit::ClockedTest {
 protected:
  AcceptedAnswersTest() {
    // The stall rule's window for an answer that stalls: it ends in a fifth
    // of a second rather than a minute.
    quick_.progress_window = std::chrono::milliseconds(200);
  }
  ~AcceptedAnswersTest() override { unirest::SetDefaultTransportForTesting(nullptr); }

  // Runs every fault against every create of `creates` on a simulator at `ip`.
  void RunAll(const std::string& ip, const std::vector<Create>& creates) {
    SimCluster sim(ip);
    ASSERT_TRUE(sim.Start(SeedWith()));
    Host host(ip);
    for (const Create& c : creates) {
      for (const Fault& f : Faults()) Run(sim, host, c, f);
    }
  }

  void Run(SimCluster& sim, const Host& host, const Create& c, const Fault& f) {
    SCOPED_TRACE(c.name + ", its answer " + f.name);
    sim.Reset(c.seed);
    bjson::object rule = f.rule;
    rule["method"] = c.method;
    rule["path"] = c.path;
    rule["times"] = 1;
    sim.Fault(rule);
    const bool recovers = !c.listing.empty();
    if (f.listing_fails && recovers) {
      const size_t blank = c.listing.find(' ');
      sim.Fault(bjson::object{{"method", c.listing.substr(0, blank)},
                              {"path", c.listing.substr(blank + 1)},
                              {"status", 503},
                              {"body", R"({"message": "busy"})"},
                              {"skip", c.listing_before},
                              {"times", 1}});
    }
    NewClock();
    log_.Clear();
    unirest::SetDefaultTransportForTesting(f.stalls ? &quick_ : nullptr);

    auto result = host.Create(c.type, c.attrs);
    const std::string done = c.done(sim.State());
    if (f.accepted && !(f.listing_fails && recovers)) {
      EXPECT_THAT(ErrorsOf(result.diags), IsEmpty());
      EXPECT_THAT(WarningsOf(result.diags), IsEmpty());
      EXPECT_NE(done, "") << "the cluster did not carry the request out";
      ASSERT_FALSE(result.new_state.IsNull());
      EXPECT_EQ(result.new_state.GetAttr("id").AsString(), done);
    } else {
      EXPECT_THAT(ErrorsOf(result.diags), ElementsAre(c.failed));
      EXPECT_TRUE(result.new_state.IsNull());
      if (f.accepted) {
        ASSERT_FALSE(result.diags.empty());
        EXPECT_THAT(result.diags[0].detail, HasSubstr("its answer could not be read ("));
        EXPECT_THAT(result.diags[0].detail,
                    HasSubstr("on the cluster without being in Terraform's state"));
      } else {
        EXPECT_EQ(done, "") << "the fault answered in place of the request";
      }
    }
    // The request that creates went out once: nothing is sent again.
    int sent = 0;
    const std::string_view fixed = std::string_view(c.path).substr(0, c.path.find('{'));
    for (const testkit::Sent& s : sim.Requests()) {
      sent += s.method == c.method &&
              (s.path == c.path || (fixed.size() < c.path.size() && s.path.starts_with(fixed)));
    }
    EXPECT_EQ(sent, 1);
    for (const std::string& line : log_.lines()) EXPECT_THAT(line, Not(HasSubstr(kPassword)));
  }

 private:
  unirest::Transport quick_;
};

TEST_F(AcceptedAnswersTest, Clusters) { RunAll("127.48.0.1", Clusters()); }

TEST_F(AcceptedAnswersTest, Source) {
  RunAll("127.48.0.2", {{.name = "VMware source",
                         .type = "trelvane_source_vmware",
                         .attrs = {{"endpoint", Value::String("vc02.sim.local")},
                                   {"username", Value::String("administrator@vsphere.local")},
                                   {"password", Value::String("vc-pw")}},
                         .seed = SeedWith(),
                         .method = "POST",
                         .path = "/public/protectionSources/register",
                         .failed = "Failed to register Trelvane protection source",
                         .listing = "GET /public/protectionSources",
                         .done = [](const bjson::object& state) {
                           return IdOf(state, "sources", "endpoint", "vc02.sim.local");
                         }}});
}

TEST_F(AcceptedAnswersTest, Job) {
  RunAll(
      "127.48.0.3",
      {{.name = "VMware protection job",
        .type = "trelvane_job_vmware",
        .attrs = {{"name", Value::String("job-1")},
                  {"protection_source", Value::String("vc01.sim.local")},
                  {"policy", Value::String("Gold")},
                  {"storage_domain", Value::String("DefaultStorageDomain")},
                  {"include", Strings({"db-01"})}},
        .seed = SeedWith(),
        .method = "POST",
        .path = "/public/protectionJobs",
        .failed = "Failed to create the protection job",
        .listing = "GET /public/protectionJobs",
        .done = [](const bjson::object& state) { return IdOf(state, "jobs", "name", "job-1"); }}});
}

// A run started (its identifier is the job's), and a run in progress stopped.
TEST_F(AcceptedAnswersTest, JobRun) {
  const std::string running =
      R"({"job": "Web servers", "startTimeUsecs": 1583600000000000, "status": "kRunning"})";
  RunAll("127.48.0.4",
         {{.name = "job run, start",
           .type = "trelvane_job_run",
           .attrs = {{"name", Value::String("Web servers")}},
           .seed = SeedWith(),
           .method = "POST",
           .path = "/public/protectionJobs/run/{id}",
           .failed = "Failed to run the protection job",
           .done =
               [](const bjson::object& state) {
                 // The seed holds two finished runs of the job.
                 return WebRuns(state, {"kSuccess"}) > 2 ? WebJobId(state) : "";
               }},
          {.name = "job run, stop",
           .type = "trelvane_job_run",
           .attrs = {{"name", Value::String("Web servers")}, {"state", Value::String("stop")}},
           .seed = SeedWith(running),
           .method = "POST",
           .path = "/public/protectionRuns/cancel/{id}",
           .failed = "Failed to stop the protection job run",
           .done = [](const bjson::object& state) {
             return WebRuns(state, {"kCanceling", "kCanceled"}) == 1 ? WebJobId(state) : "";
           }}});
}

// A restore task created (found in the listing of tasks, which the create
// reads once before, to refuse a name in use), and one in progress (for 100
// checks) cancelled.
TEST_F(AcceptedAnswersTest, Restore) {
  const Value::Attributes restore = {{"name", Value::String("restore-1")},
                                     {"job_name", Value::String("Web servers")},
                                     {"vm_names", Strings({"web-01"})}};
  Value::Attributes stop = restore;
  stop["state"] = Value::String("stop");
  RunAll(
      "127.48.0.5",
      {{.name = "restore, start",
        .type = "trelvane_restore_vmware_vm",
        .attrs = restore,
        .seed = SeedWith(),
        .method = "POST",
        .path = "/public/restore/recover",
        .failed = "Failed to create restore task restore-1",
        .listing = "GET /public/restore/tasks",
        .listing_before = 1,
        .done =
            [](const bjson::object& state) {
              return IdOf(state, "restoreTasks", "name", "restore-1");
            }},
       {.name = "restore, stop",
        .type = "trelvane_restore_vmware_vm",
        .attrs = stop,
        .seed = SeedWith(
            "", R"([{"name": "restore-1", "status": "kInProgress", "_sim": {"remaining": 100}}])"),
        .method = "PUT",
        .path = "/public/restore/tasks/cancel/{id}",
        .failed = "Failed to cancel the restore task",
        .done = [](const bjson::object& state) {
          return IdOf(state, "restoreTasks", "name", "restore-1", [](const bjson::object& t) {
            return t.at("status").as_string() == "kCancelled";
          });
        }}});
}

}  // namespace
}  // namespace trelvane
