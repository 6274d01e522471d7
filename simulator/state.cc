/*
 * Keeps the simulated cluster's JSON state and serves sign-in and cluster formation from it.
 * Everything but the access tokens lives in one JSON object, `root_`; tokens are held in a
 * separate map, and one mutex guards both. Public operations parse what they can of the request
 * first, then take the lock, while the private helpers expect it to be held already. Forming or
 * dissolving a cluster only records a pending change, which later status queries count down and
 * finally apply.
 */
#include "simulator/state.h"

#include <chrono>
#include <random>

#include <openssl/rand.h>

#include "absl/strings/match.h"

namespace simulator {

namespace {

// A fresh access token; a token that is not random could be guessed, so a
// failing random generator refuses the sign-in.
std::string RandomToken() {
  // 24 random bytes become a token of 48 hex digits.
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
    throw HttpError(500, "no token: the random generator failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // The high half of the byte comes first: 0xa7 gives 'a' (10) and then '7'.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

ApiAnswer Json(const bjson::value& v, int status = 200) {
  return ApiAnswer{status, bjson::serialize(v)};
}

}  // namespace

// Works on a copy, so the stored record keeps the counters that later queries need. Only top-level
// members are removed.
bjson::object Public(const bjson::object& record) {
  bjson::object out = record;
  out.erase("_sim");
  out.erase("_simHidden");
  return out;
}

ClusterState::ClusterState() {
  std::lock_guard lock(mu_);
  // Now, Setting, SettingText and Settings read "settings" with `at`, which throws when the member
  // is missing, so it has to exist from the start.
  root_["settings"] = bjson::object();
}

// Creates the list on first use and replaces a value that is not an array, so callers can iterate
// without checking. The reference points into `root_` and must not be used once mu_ is released.
bjson::array& ClusterState::List(std::string_view key) {
  bjson::value& v = root_[key];
  if (!v.is_array()) v = bjson::array();
  return v.get_array();
}

// Jobs and runs draw from this one counter, so their new ids never coincide. With "nextId" at 400
// it returns 400 and stores 401; without the member it starts at 1.
int64_t ClusterState::NextId() {
  int64_t id = IntOr(root_, "nextId", 1);
  root_["nextId"] = id + 1;
  return id;
}

// Microseconds since the Unix epoch. An integer "clockUsecs" setting replaces the system clock and
// stands still until it is changed, so a run started and finished under it takes 0 microseconds.
int64_t ClusterState::Now() const {
  const bjson::object& s = root_.at("settings").get_object();
  if (auto it = s.find("clockUsecs"); it != s.end() && AsInt64(it->value())) {
    return *AsInt64(it->value());
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A missing setting reads as 0, which for the query counts means that the work is done at once.
int64_t ClusterState::Setting(std::string_view key) const {
  return IntOr(root_.at("settings").get_object(), key, 0);
}

std::string ClusterState::SettingText(std::string_view key) const {
  return StringOr(root_.at("settings").get_object(), key, "");
}

bjson::object ClusterState::UniversalId(int64_t id) const {
  return bjson::object{{"clusterId", IntOr(root_, "clusterId", 0)},
                       {"clusterIncarnationId", IntOr(root_, "incarnationId", 0)},
                       {"id", id}};
}

bjson::object ClusterState::Settings() const {
  std::lock_guard lock(mu_);
  // Returns a copy, so the caller holds nothing that points into the state after the lock is
  // released.
  return root_.at("settings").get_object();
}

void ClusterState::RevokeTokens() {
  std::lock_guard lock(mu_);
  tokens_.clear();
}

std::vector<std::string> ClusterState::Tokens() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& [token, user] : tokens_) out.push_back(token);
  return out;
}

bjson::object ClusterState::Dump() const {
  std::lock_guard lock(mu_);
  // Passwords are erased from this copy only; CreateAccessToken still needs the stored ones.
  // Tokens are not part of `root_` and so cannot appear here.
  bjson::object out = root_;
  for (const char* key : {"users", "vcenters"}) {
    if (auto it = out.find(key); it != out.end() && it->value().is_array()) {
      for (bjson::value& u : it->value().get_array()) {
        if (u.is_object()) u.get_object().erase("password");
      }
    }
  }
  return out;
}

// Splits at the first blank and compares the rest exactly, so "bearer x" fails on its case, and
// "Bearer" followed by two blanks fails because the second blank counts as part of the token.
bool ClusterState::Authorized(std::string_view authorization) const {
  size_t blank = authorization.find(' ');
  if (blank == std::string_view::npos) return false;
  if (authorization.substr(0, blank) != "Bearer") return false;
  std::lock_guard lock(mu_);
  return tokens_.contains(authorization.substr(blank + 1));
}

ApiAnswer ClusterState::CreateAccessToken(const ApiCall& c) {
  bjson::object body = *ParseBodyObject(c.body, false);
  auto username = OptString(body, "username");
  auto password = OptString(body, "password");
  auto domain = OptString(body, "domain");
  if (!username || !password) throw HttpError(400, "username and password are required");
  std::lock_guard lock(mu_);
  // The first record with the username decides. A wrong password or domain leaves the loop and
  // ends in the same 401 as an unknown user, so the answer does not tell which part was wrong.
  for (const bjson::value& u : List("users")) {
    const bjson::object& user = u.get_object();
    if (StringOr(user, "username", "") != *username) continue;
    auto want = user.find("password");
    if (want == user.end() || !want->value().is_string() ||
        want->value().get_string() != *password) {
      break;
    }
    // The domain is compared without regard to case and is LOCAL when the record or the request
    // leaves it out.
    if (!absl::EqualsIgnoreCase(StringOr(user, "domain", "LOCAL"), domain.value_or("LOCAL"))) break;
    // Made before the map is touched, so a failing generator leaves no entry behind.
    std::string token = RandomToken();
    tokens_[token] = *username;
    bjson::object answer;
    answer["accessToken"] = token;
    answer["privileges"] = user.contains("privileges") ? user.at("privileges") : bjson::array();
    answer["tokenType"] = "Bearer";
    return Json(answer, 201);
  }
  throw HttpError(401, "Invalid username or password");
}

// --- cluster formation ------------------------------------------------------

void ClusterState::AdvanceCluster() {
  auto it = root_.find("clusterChange");
  if (it == root_.end() || !it->value().is_object()) return;
  bjson::object& change = it->value().get_object();
  int64_t remaining = IntOr(change, "remaining", 0);
  // With "remaining" at 2, the first query lowers it to 1, the second to 0, and the third gets
  // past this point and applies the change.
  if (remaining > 0) {
    change["remaining"] = remaining - 1;
    return;
  }
  bjson::object& info = root_["cluster"].is_object()
                            ? root_["cluster"].get_object()
                            : (root_["cluster"] = bjson::object()).get_object();
  // A "name" in the cluster information is what marks a cluster as formed, so dissolving it only
  // has to remove that member.
  if (StringOr(change, "action", "") == "form") {
    info["name"] = change.at("name");
    info["clusterType"] = change.at("clusterType");
  } else {
    info.erase("name");
  }
  // While this member exists, CreateCluster answers 409 and DestroyCluster 404; erasing it lets
  // both work again.
  root_.erase("clusterChange");
}

ApiAnswer ClusterState::GetBasicClusterInfo(const ApiCall&) {
  std::lock_guard lock(mu_);
  // Advances before reading, so the query that completes a change already shows its result.
  AdvanceCluster();
  bjson::value& info = root_["cluster"];
  if (!info.is_object()) info = bjson::object();
  return Json(info);
}

// The body is checked completely before the lock is taken, so a refused request changes nothing.
// "cloud" reads a plain list of addresses; the other editions read node objects, and "physical"
// also needs "ipmiConfig".
ApiAnswer ClusterState::CreateCluster(const ApiCall& c, std::string_view edition) {
  bjson::object body = *ParseBodyObject(c.body, false);
  auto name = OptString(body, "clusterName");
  if (!name || name->empty()) throw HttpError(400, "clusterName is required");
  if (OptObject(body, "networkConfig") == nullptr)
    throw HttpError(400, "networkConfig is required");
  OptObject(body, "encryptionConfig");
  OptInt(body, "metadataFaultTolerance");
  std::vector<std::string> node_ips;
  if (edition == "cloud") {
    const bjson::array* ips = OptArray(body, "nodeIps");
    if (ips == nullptr) throw HttpError(400, "nodeIps is required");
    for (const bjson::value& ip : *ips) {
      if (!ip.is_string()) throw HttpError(400, "nodeIps: expected an array of strings");
      node_ips.emplace_back(ip.get_string());
    }
  } else {
    const bjson::array* nodes = OptArray(body, "nodeConfigs");
    if (nodes == nullptr) throw HttpError(400, "nodeConfigs is required");
    for (const bjson::value& n : *nodes) {
      if (!n.is_object()) throw HttpError(400, "nodeConfigs: expected an array of objects");
      node_ips.push_back(OptString(n.get_object(), "nodeIp").value_or(""));
      OptInt(n.get_object(), "nodeId");
    }
    if (edition == "physical" && OptObject(body, "ipmiConfig") == nullptr) {
      throw HttpError(400, "ipmiConfig is required");
    }
  }
  if (node_ips.empty()) throw HttpError(400, "At least one node is required to form a cluster");

  std::lock_guard lock(mu_);
  bjson::value& info = root_["cluster"];
  if (!info.is_object()) info = bjson::object();
  // A pending change blocks forming as well, even when that change is dissolving the cluster.
  if (info.get_object().contains("name") || root_.contains("clusterChange")) {
    throw HttpError(409, "The node is already part of a cluster");
  }
  std::mt19937_64 rng(std::random_device{}());
  // The remainder lies between 0 and 8999999999999, so the id runs from 1000000000000 to
  // 9999999999999 and always has 13 digits.
  int64_t cluster_id = static_cast<int64_t>(rng() % 9000000000000LL) + 1000000000000LL;
  root_["clusterId"] = cluster_id;
  // Now counts microseconds; the incarnation id is in milliseconds.
  root_["incarnationId"] = Now() / 1000;
  std::string_view type = edition == "cloud"     ? "kAmazonCloud"
                          : edition == "virtual" ? "kVirtualRobo"
                                                 : "kPhysical";
  root_["clusterChange"] = bjson::object{{"action", "form"},
                                         {"remaining", Setting("clusterFormQueries")},
                                         {"name", *name},
                                         {"clusterType", type}};
  // With a count of 0 no query should see the change in progress, so it is applied before the
  // answer is built.
  if (Setting("clusterFormQueries") <= 0) AdvanceCluster();

  bjson::array healthy;
  int64_t node_id = 1;
  for (const std::string& ip : node_ips) {
    // Nodes are numbered from 1 in request order; a "nodeId" in the request is read but not used
    // here.
    healthy.push_back(bjson::object{{"nodeId", node_id++}, {"nodeIp", ip}});
  }
  bjson::object answer;
  answer["clusterId"] = cluster_id;
  answer["clusterName"] = *name;
  answer["clusterSwVersion"] = StringOr(info.get_object(), "clusterSoftwareVersion", "6.8.1");
  answer["healthyNodes"] = std::move(healthy);
  answer["incarnationId"] = root_["incarnationId"];
  answer["message"] = "Cluster creation has been started";
  answer["unhealthyNodes"] = bjson::array();
  return Json(answer, 201);
}

ApiAnswer ClusterState::CreateCloudCluster(const ApiCall& c) { return CreateCluster(c, "cloud"); }
ApiAnswer ClusterState::CreateVirtualCluster(const ApiCall& c) {
  return CreateCluster(c, "virtual");
}
ApiAnswer ClusterState::CreatePhysicalCluster(const ApiCall& c) {
  return CreateCluster(c, "physical");
}

ApiAnswer ClusterState::DestroyCluster(const ApiCall&) {
  std::lock_guard lock(mu_);
  bjson::value& info = root_["cluster"];
  bool formed = info.is_object() && info.get_object().contains("name");
  // A cluster still forming has no name yet and one already dissolving has a pending change; both
  // count as not formed.
  if (!formed || root_.contains("clusterChange")) {
    throw HttpError(404, "The node is not part of a formed cluster");
  }
  root_["clusterChange"] =
      bjson::object{{"action", "dissolve"}, {"remaining", Setting("clusterDestroyQueries")}};
  if (Setting("clusterDestroyQueries") <= 0) AdvanceCluster();
  return ApiAnswer{204, ""};
}

}  // namespace simulator
