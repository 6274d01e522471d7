// The route table of the management API: the modelled operations (served by
// ClusterState) and the catalogue. A request goes to the most specific
// pattern that matches its path under its method; a path known only under
// other methods is 405, an unknown one 404, and a route that needs a token
// refuses a request without a valid one with 401, before the state sees it.
#ifndef SIMULATOR_ROUTER_H_
#define SIMULATOR_ROUTER_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/catalogue.h"
#include "simulator/http_target.h"
#include "simulator/state.h"

namespace simulator {

// Base path of the management API.
inline constexpr std::string_view kApiBase = "/quarnservices/api/v1";

// The API's route table: the modelled operations and the catalogue, one
// pattern each. Routing picks, among the patterns that match a path, the most
// specific one for the request's method; a path that matches only under other
// methods is 405, a path that matches nothing 404.
class Router {
 public:
  Router();

  // Serves one API request (`api_path` is relative to the base). Throws
  // HttpError for refused requests, including 401 when a token is needed and
  // `authorization` does not hold a valid one.
  ApiAnswer Serve(ClusterState& state, std::string_view method, std::string_view api_path,
                  const Query& query, std::string_view body, std::string_view authorization) const;

 private:
  using Op = ApiAnswer (ClusterState::*)(const ApiCall&);
  struct Route {
    Method method;
    PathPattern pattern;
    bool needs_token;
    Op op;                     // null for catalogue entries
    EmptyAnswer empty_answer;  // what a catalogue entry answers
  };
  std::vector<Route> routes_;
};

}  // namespace simulator

#endif  // SIMULATOR_ROUTER_H_
