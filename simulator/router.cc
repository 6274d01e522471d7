/*
 * Turns a method and an API path into a call on the cluster state. The constructor flattens the
 * modelled operations and the catalogue into one list of routes; Serve scans that list for each
 * request, checks the token, and then calls the chosen state member or returns an empty JSON
 * answer. Routing keeps nothing between requests, as Serve is const and the list is filled in the
 * constructor only. Refusals leave as HttpError, which the caller has to turn into an answer.
 */
#include "simulator/router.h"

namespace simulator {

namespace {

// The member pointer lets a row name its handler without an object; Serve supplies the
// ClusterState at call time. `path` is a view, so its text has to outlive the row, as the string
// literals below do.
struct OpEntry {
  Method method;
  std::string_view path;
  bool needs_token;
  ApiAnswer (ClusterState::*op)(const ApiCall&);
};

using enum Method;
using S = ClusterState;

// The operations with simulated behaviour.
const OpEntry kOperations[] = {
    {kPost, "/public/accessTokens", false, &S::CreateAccessToken},
    {kGet, "/public/basicClusterInfo", false, &S::GetBasicClusterInfo},
    {kPost, "/public/clusters/cloudEdition", true, &S::CreateCloudCluster},
    {kPost, "/public/clusters/virtualEdition", true, &S::CreateVirtualCluster},
    {kPost, "/public/clusters/physicalEdition", true, &S::CreatePhysicalCluster},
    {kDelete, "/public/clusters", true, &S::DestroyCluster},
    {kGet, "/public/protectionSources", true, &S::ListProtectionSources},
    {kGet, "/public/protectionSources/rootNodes", true, &S::ListProtectionSourcesRootNodes},
    {kPost, "/public/protectionSources/register", true, &S::RegisterProtectionSource},
    {kPatch, "/public/protectionSources/{id}", true, &S::UpdateProtectionSource},
    {kDelete, "/public/protectionSources/{id}", true, &S::UnregisterProtectionSource},
    {kGet, "/public/protectionPolicies", true, &S::GetProtectionPolicies},
    {kGet, "/public/viewBoxes", true, &S::GetViewBoxes},
    {kGet, "/public/protectionJobs", true, &S::GetProtectionJobs},
    {kPost, "/public/protectionJobs", true, &S::CreateProtectionJob},
    {kPut, "/public/protectionJobs/{id}", true, &S::UpdateProtectionJob},
    {kDelete, "/public/protectionJobs/{id}", true, &S::DeleteProtectionJob},
    {kPost, "/public/protectionJobs/run/{id}", true, &S::RunProtectionJob},
    {kGet, "/public/protectionRuns", true, &S::GetProtectionRuns},
    {kPost, "/public/protectionRuns/cancel/{id}", true, &S::CancelProtectionJobRun},
    {kGet, "/public/restore/tasks", true, &S::GetRestoreTasks},
    {kGet, "/public/restore/objects", true, &S::SearchObjects},
    {kPost, "/public/restore/recover", true, &S::CreateRecoverTask},
    {kGet, "/public/restore/tasks/{id}", true, &S::GetRestoreTaskById},
    {kPut, "/public/restore/tasks/cancel/{id}", true, &S::CancelRestoreTask},
};

// Matches the exact upper-case spelling. For other methods, such as OPTIONS, Serve still scans the
// routes with the empty result, so that a known path gives 405 and not 404.
std::optional<Method> ParseMethod(std::string_view m) {
  if (m == "GET") return kGet;
  if (m == "POST") return kPost;
  if (m == "PUT") return kPut;
  if (m == "PATCH") return kPatch;
  if (m == "DELETE") return kDelete;
  return std::nullopt;
}

}  // namespace

Router::Router() {
  for (const OpEntry& e : kOperations) {
    // Serve reads the last field for routes without a handler only, so its value here has no
    // effect.
    routes_.push_back({e.method, PathPattern(e.path), e.needs_token, e.op, EmptyAnswer::kObject});
  }
  // A null handler marks a catalogue route. These come after the modelled operations, and that
  // order settles ties in Serve.
  for (const CatalogueEntry& e : Catalogue()) {
    routes_.push_back({e.method, PathPattern(e.path), true, nullptr, e.answer});
  }
}

ApiAnswer Router::Serve(ClusterState& state, std::string_view method, std::string_view api_path,
                        const Query& query, std::string_view body,
                        std::string_view authorization) const {
  std::optional<Method> m = ParseMethod(method);
  const Route* best = nullptr;
  bool path_known = false;
  std::map<std::string, std::string> params;
  for (const Route& r : routes_) {
    std::map<std::string, std::string> p;
    if (!r.pattern.Match(api_path, &p)) continue;
    // Set before the method is compared; this is what tells 405 from 404 below.
    path_known = true;
    if (!m || r.method != *m) continue;
    // Strictly greater, so the earlier route stays on a tie: a modelled operation wins over a
    // catalogue entry with the same pattern. `params` changes together with `best`, so captures of
    // a losing pattern never reach the handler.
    if (best == nullptr || r.pattern.literal_count() > best->pattern.literal_count()) {
      best = &r;
      params = std::move(p);
    }
  }
  if (best == nullptr) {
    if (path_known) throw HttpError(405, "Method " + std::string(method) + " is not allowed here");
    throw HttpError(404, "No such API path: " + std::string(api_path));
  }
  // Checked after routing, so a request without a token still gets 404 or 405 for a wrong path or
  // method.
  if (best->needs_token && !state.Authorized(authorization)) {
    throw HttpError(401, "A valid access token is required");
  }
  if (best->op == nullptr) {
    return ApiAnswer{200, best->empty_answer == EmptyAnswer::kList ? "[]" : "{}"};
  }
  return (state.*(best->op))(ApiCall{query, params, body});
}

}  // namespace simulator
