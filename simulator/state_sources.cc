// Registered sources and their object trees.
#include "simulator/enums.h"
#include "simulator/state.h"
#include "simulator/tree.h"

namespace simulator {

namespace {

// Serializes at once, so the answer holds text and no reference into the state once the lock is
// released.
ApiAnswer Json(const bjson::value& v, int status = 200) {
  return ApiAnswer{status, bjson::serialize(v)};
}

// Environment filters of a listing: true when VMware sources are wanted.
bool WantsVmware(const Query& q) {
  std::vector<std::string> envs = q.All("environments");
  // Each value is checked before the filter is applied, so one unknown name gives a 400 even when
  // kVMware is also in the list.
  for (const std::string& e : envs) {
    if (!IsSourceListEnvironment(e)) throw HttpError(400, "Unknown environment " + e);
  }
  if (!envs.empty() && std::find(envs.begin(), envs.end(), "kVMware") == envs.end()) {
    return false;
  }
  // Both filters must let VMware through. With environments holding kVMware and environment set to
  // another non-empty value, the result is false.
  auto env = q.Get("environment");
  return !env || env->empty() || *env == "kVMware";
}

// Checks the members that registration and update share. It returns nothing; a bad value shows up
// as an exception. The results of the plain Opt calls are dropped on purpose, as the callers read
// again what they store.
void CheckThrottling(const bjson::object& body) {
  if (const bjson::object* t = OptObject(body, "throttlingPolicy")) {
    OptBool(*t, "enforceMaxStreams");
    OptBool(*t, "isEnabled");
    auto streams = OptInt(*t, "maxConcurrentStreams");
    // A missing limit is accepted, while 0 is refused.
    if (streams && *streams < 1) throw HttpError(400, "maxConcurrentStreams must be at least 1");
    if (const bjson::object* l = OptObject(*t, "latencyThresholds")) {
      OptInt(*l, "activeTaskMsecs");
      OptInt(*l, "newTaskMsecs");
    }
  }
  if (const bjson::object* s = OptObject(body, "sslVerification")) {
    OptBool(*s, "isEnabled");
    OptString(*s, "caCertificate");
  }
  OptBool(body, "forceRegister");
  OptString(body, "agentEndpoint");
}

}  // namespace

// Looks up the simulated inventory, which stands for the servers that can be reached; callers
// treat null as a failed connection. The pointer leads into root_, so hold mu_ for as long as it
// is used.
const bjson::object* ClusterState::FindVcenter(std::string_view endpoint) const {
  auto it = root_.find("vcenters");
  if (it == root_.end() || !it->value().is_array()) return nullptr;
  for (const bjson::value& v : it->value().get_array()) {
    if (v.is_object() && StringOr(v.get_object(), "endpoint", "") == endpoint) {
      return &v.get_object();
    }
  }
  return nullptr;
}

// Matches registered roots only; FindObject is the one that searches inside the trees. The pointer
// is good until the list of sources changes.
bjson::object* ClusterState::FindSource(int64_t id) {
  for (bjson::value& v : List("sources")) {
    if (IntOr(v.get_object(), "id", 0) == id) return &v.get_object();
  }
  return nullptr;
}

// Searches the trees in order and stops at the first hit. root_id may be null; when given, it is
// written only on a hit, so callers should set it to a start value themselves.
const bjson::object* ClusterState::FindObject(int64_t id, int64_t* root_id,
                                              int64_t* parent_id) const {
  auto it = root_.find("sources");
  if (it == root_.end() || !it->value().is_array()) return nullptr;
  for (const bjson::value& v : it->value().get_array()) {
    if (const bjson::object* hit = FindNode(v.get_object(), id, parent_id)) {
      if (root_id != nullptr) *root_id = IntOr(v.get_object(), "id", 0);
      return hit;
    }
  }
  return nullptr;
}

bjson::object ClusterState::RenderRoot(const bjson::object& source, bool with_children,
                                       const TreeFilter& filter) const {
  // The filter is copied because with_children overrides whatever the caller's filter says about
  // children.
  TreeFilter f = filter;
  f.with_children = with_children;
  bjson::object node = RenderNode(source, 0, f);
  int64_t id = IntOr(source, "id", 0);
  bjson::object info;
  info["accessInfo"] = bjson::object{{"endpoint", StringOr(source, "endpoint", "")},
                                     {"environment", "kVMware"},
                                     {"id", id},
                                     {"version", 1}};
  info["authenticationStatus"] = "kFinished";
  info["environments"] = bjson::array{"kVMware"};
  // The refresh time repeats the registration time, the one moment this code stores for a source.
  // The password is not part of registrationInfo.
  info["refreshTimeUsecs"] = IntOr(source, "registrationTimeUsecs", 0);
  info["registrationTimeUsecs"] = IntOr(source, "registrationTimeUsecs", 0);
  if (auto t = source.find("throttlingPolicy"); t != source.end()) {
    info["throttlingPolicy"] = t->value();
  }
  info["username"] = StringOr(source, "username", "");
  node["registrationInfo"] = std::move(info);
  return node;
}

ApiAnswer ClusterState::ListProtectionSources(const ApiCall& c) {
  // The query is parsed in full before the lock is taken, so a bad parameter ends in an error
  // without touching shared state.
  TreeFilter filter;
  filter.include_datastores = c.query.Bool("includeDatastores").value_or(false);
  filter.include_networks = c.query.Bool("includeNetworks").value_or(false);
  filter.include_vm_folders = c.query.Bool("includeVMFolders").value_or(false);
  for (const std::string& t : c.query.All("excludeTypes")) {
    if (!IsExcludeType(t)) throw HttpError(400, "Unknown excludeTypes value " + t);
    filter.exclude_types.insert(t);
  }
  // These two parameters are read but their values are dropped, so they do not change which
  // objects are listed.
  c.query.Bool("includeEntityPermissionInfo");
  c.query.Bool("allUnderHierarchy");
  auto id = c.query.Int("id");
  bool vmware = WantsVmware(c.query);

  std::lock_guard lock(mu_);
  bjson::array out;
  if (!vmware) return Json(out);
  if (id) {
    int64_t root_id = 0;
    int64_t parent_id = 0;
    // An id that matches nothing gives an empty array with status 200, not a 404.
    if (const bjson::object* node = FindObject(*id, &root_id, &parent_id)) {
      // Only a root carries registrationInfo. An object inside a tree is rendered as a plain node
      // and needs the parent id that FindObject found.
      if (root_id == *id) {
        out.push_back(RenderRoot(*node, true, filter));
      } else {
        out.push_back(RenderNode(*node, parent_id, filter));
      }
    }
    return Json(out);
  }
  for (const bjson::value& v : List("sources")) {
    out.push_back(RenderRoot(v.get_object(), true, filter));
  }
  return Json(out);
}

ApiAnswer ClusterState::ListProtectionSourcesRootNodes(const ApiCall& c) {
  auto id = c.query.Int("id");
  bool vmware = WantsVmware(c.query);
  std::lock_guard lock(mu_);
  bjson::array out;
  if (!vmware) return Json(out);
  for (const bjson::value& v : List("sources")) {
    // The id is compared with roots alone, so the id of a machine inside a tree yields an empty
    // array here, although ListProtectionSources would find it.
    if (id && IntOr(v.get_object(), "id", 0) != *id) continue;
    out.push_back(RenderRoot(v.get_object(), false, TreeFilter{}));
  }
  return Json(out);
}

// Registers a source by copying the matching vCenter from the inventory. The request is checked
// first without the lock. Under the lock come the duplicate check, the lookup, the credentials and
// the type, in that order, so an endpoint already registered gives 409 even with wrong
// credentials.
ApiAnswer ClusterState::RegisterProtectionSource(const ApiCall& c) {
  bjson::object body = *ParseBodyObject(c.body, false);
  auto environment = OptString(body, "environment");
  if (!environment) throw HttpError(400, "environment is required");
  if (!IsEnvironment(*environment)) throw HttpError(400, "Unknown environment " + *environment);
  // A known environment other than VMware gets a different message from an unknown one, though
  // both give a 400.
  if (*environment != "kVMware") {
    throw HttpError(400, "Environment " + *environment + " is not supported by this cluster");
  }
  auto endpoint = OptString(body, "endpoint");
  if (!endpoint || endpoint->empty()) throw HttpError(400, "endpoint is required");
  auto username = OptString(body, "username");
  auto password = OptString(body, "password");
  auto vmware_type = OptString(body, "vmwareType");
  if (vmware_type && !IsVmwareType(*vmware_type)) {
    throw HttpError(400, "Unknown vmwareType " + *vmware_type);
  }
  CheckThrottling(body);

  std::lock_guard lock(mu_);
  for (const bjson::value& v : List("sources")) {
    if (StringOr(v.get_object(), "endpoint", "") == *endpoint) {
      throw HttpError(409, "Protection source " + *endpoint + " is already registered");
    }
  }
  const bjson::object* vc = FindVcenter(*endpoint);
  if (vc == nullptr) throw HttpError(400, "Unable to connect to " + *endpoint);
  // Credentials are compared only if the inventory entry has them. A vCenter without a username
  // accepts any, while one that has it also refuses a request that leaves it out.
  if (auto want = vc->find("username");
      want != vc->end() && (!username || want->value() != bjson::value(*username))) {
    throw HttpError(400, "Authentication failed for " + *endpoint);
  }
  if (auto want = vc->find("password");
      want != vc->end() && (!password || want->value() != bjson::value(*password))) {
    throw HttpError(400, "Authentication failed for " + *endpoint);
  }
  std::string type = StringOr(*vc, "type", "kVCenter");
  if (vmware_type && *vmware_type != type) {
    throw HttpError(400, *endpoint + " is not of entity type " + *vmware_type);
  }
  // Nodes keep the ids the inventory gives them; the others get fresh ones.
  bjson::object src = *vc;
  // The inventory's password is removed from the copy, so the registered source does not hold it.
  src.erase("password");
  src["endpoint"] = *endpoint;
  src["username"] = username.value_or("");
  src["environment"] = "kVMware";
  src["registrationTimeUsecs"] = Now();
  if (const bjson::object* t = OptObject(body, "throttlingPolicy")) src["throttlingPolicy"] = *t;
  if (const bjson::object* s = OptObject(body, "sslVerification")) {
    // Only the switch is kept; a caCertificate in the request is not stored.
    src["sslVerification"] = bjson::object{{"isEnabled", BoolOr(*s, "isEnabled", false)}};
  }
  NormalizeTree(src, [this] { return NextId(); });
  // The answer must be rendered before the next line, which moves src into the list.
  bjson::object answer = RenderSource(src, 0);
  List("sources").push_back(std::move(src));
  return Json(answer, 201);
}

// Changes the endpoint, username, throttling and SSL switch of a registered source. Members left
// out keep their stored values, and the checks under the lock come before the first write, so a
// refused update changes nothing.
ApiAnswer ClusterState::UpdateProtectionSource(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  std::optional<bjson::object> body = ParseBodyObject(c.body, true);
  bjson::object empty;
  // The body is optional here. Binding to a named empty object gives the reference something that
  // lives until the end of the method.
  const bjson::object& b = body ? *body : empty;
  auto endpoint = OptString(b, "endpoint");
  auto username = OptString(b, "username");
  auto password = OptString(b, "password");
  CheckThrottling(b);
  OptInt(b, "minimumFreeSpaceGB");

  std::lock_guard lock(mu_);
  bjson::object* src = FindSource(id);
  if (src == nullptr) throw HttpError(404, "No registered source with id " + std::to_string(id));
  std::string new_endpoint = endpoint.value_or(StringOr(*src, "endpoint", ""));
  const bjson::object* vc = FindVcenter(new_endpoint);
  if (vc == nullptr) throw HttpError(400, "Unable to connect to " + new_endpoint);
  for (const bjson::value& v : List("sources")) {
    // The source is told apart from the others by address, so an update that repeats its own
    // endpoint does not conflict with itself.
    if (&v.get_object() != src && StringOr(v.get_object(), "endpoint", "") == new_endpoint) {
      throw HttpError(409, "Protection source " + new_endpoint + " is already registered");
    }
  }
  std::string new_user = username.value_or(StringOr(*src, "username", ""));
  if (auto want = vc->find("username");
      want != vc->end() && want->value() != bjson::value(new_user)) {
    throw HttpError(400, "Authentication failed for " + new_endpoint);
  }
  // Unlike at registration, a missing password passes: the source stores none, so there is nothing
  // to fall back on. One that is given must match.
  if (auto want = vc->find("password");
      want != vc->end() && password && want->value() != bjson::value(*password)) {
    throw HttpError(400, "Authentication failed for " + new_endpoint);
  }
  (*src)["endpoint"] = new_endpoint;
  (*src)["username"] = new_user;
  if (const bjson::object* t = OptObject(b, "throttlingPolicy")) (*src)["throttlingPolicy"] = *t;
  if (const bjson::object* s = OptObject(b, "sslVerification")) {
    (*src)["sslVerification"] = bjson::object{{"isEnabled", BoolOr(*s, "isEnabled", false)}};
  }
  return Json(RenderRoot(*src, false, TreeFilter{}));
}

ApiAnswer ClusterState::UnregisterProtectionSource(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  std::lock_guard lock(mu_);
  bjson::array& sources = List("sources");
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    if (IntOr(it->get_object(), "id", 0) != id) continue;
    // This check sits inside the match so that an unknown id gives 404, and 409 is kept for a
    // source that exists but is in use. Jobs marked isDeleted do not hold a source back.
    for (const bjson::value& j : List("jobs")) {
      const bjson::object& job = j.get_object();
      if (IntOr(job, "parentSourceId", 0) == id && !BoolOr(job, "isDeleted", false)) {
        throw HttpError(409, "The source is protected by job " + StringOr(job, "name", "") +
                                 "; delete the job first");
      }
    }
    // Erasing invalidates the iterator, so the method has to return here and not go on with the
    // loop.
    sources.erase(it);
    return ApiAnswer{204, ""};
  }
  throw HttpError(404, "No registered source with id " + std::to_string(id));
}

}  // namespace simulator
