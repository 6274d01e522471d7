// The admin endpoints under /simulator/: state, settings, faults, handshake
// stalls, the request log and tokens. They take no credentials; the server
// only listens on loopback.
#include "simulator/server.h"

namespace simulator {

namespace {

ApiAnswer Json(const bjson::value& v, int status = 200) {
  return ApiAnswer{status, bjson::serialize(v)};
}

// A body that is empty or holds just blanks, tabs and line ends gets its own 400 before the parser
// sees it.
bjson::value Body(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    throw HttpError(400, "A JSON body is required");
  }
  return ParseJson(body);
}

}  // namespace

// Each endpoint is an exact match of method and path, tried in turn, and refusals leave as
// HttpError. A known path with a method it does not take falls through to the 404 at the end, not
// to a 405.
ApiAnswer Simulator::ServeAdmin(std::string_view method, const Target& target,
                                std::string_view body) {
  const std::string& path = target.path;
  auto is = [&](std::string_view m, std::string_view p) { return method == m && path == p; };

  if (is("GET", "/simulator/state")) return Json(state_.Dump());
  if (is("PUT", "/simulator/state")) {
    if (auto err = LoadState(Body(body))) throw HttpError(400, *err);
    return Json(state_.Dump());
  }
  if (is("POST", "/simulator/reset")) {
    // The request carries no data of its own here, so a seed that does not load is answered with a
    // 500, where the same failure in PUT is a 400.
    if (auto err = LoadState(seed_)) throw HttpError(500, *err);
    return Json(state_.Dump());
  }
  if (is("GET", "/simulator/settings")) return Json(state_.Settings());
  // Both methods run the same UpdateSettings, so PUT is not handled as a replacement distinct from
  // PATCH.
  if (is("PUT", "/simulator/settings") || is("PATCH", "/simulator/settings")) {
    bjson::value v = Body(body);
    if (!v.is_object()) throw HttpError(400, "The settings must be a JSON object");
    if (auto err = state_.UpdateSettings(v.get_object())) throw HttpError(400, *err);
    return Json(state_.Settings());
  }
  if (is("GET", "/simulator/faults")) return Json(faults_.List());
  if (is("POST", "/simulator/faults")) {
    if (auto err = faults_.Add(Body(body))) throw HttpError(400, *err);
    // The answer holds the whole rule list, not just the rules this request added.
    return Json(faults_.List(), 201);
  }
  if (is("DELETE", "/simulator/faults")) {
    faults_.Clear();
    return ApiAnswer{204, ""};
  }
  if (is("POST", "/simulator/stall")) {
    bjson::value v = Body(body);
    if (!v.is_object()) throw HttpError(400, "Expected {\"connections\": N, \"holdMs\": M}");
    // An empty object stalls one connection for 30000 ms. Zero connections is accepted and cancels
    // a stall still pending, while handshakes already held run on.
    int64_t n = OptInt(v.get_object(), "connections").value_or(1);
    int64_t hold = OptInt(v.get_object(), "holdMs").value_or(30000);
    if (n < 0 || hold < 0) throw HttpError(400, "connections and holdMs must not be negative");
    faults_.StallNext(n, hold);
    return ApiAnswer{204, ""};
  }
  if (is("GET", "/simulator/stall")) {
    return Json(bjson::object{{"stalledNow", faults_.stalled_now()}});
  }
  if (is("DELETE", "/simulator/stall")) {
    // This lets go of the handshakes held now and also drops those still to be stalled.
    faults_.ReleaseStalls();
    return ApiAnswer{204, ""};
  }
  if (is("GET", "/simulator/requests")) return Json(log_.Entries());
  if (is("DELETE", "/simulator/requests")) {
    log_.Clear();
    return ApiAnswer{204, ""};
  }
  if (is("GET", "/simulator/tokens")) {
    // The tokens themselves only where the request log keeps secrets too.
    std::vector<std::string> tokens = state_.Tokens();
    bjson::object out{{"count", static_cast<int64_t>(tokens.size())}};
    if (options_.log_secrets) {
      bjson::array list;
      for (const std::string& t : tokens) list.emplace_back(t);
      out["tokens"] = std::move(list);
    }
    return Json(out);
  }
  if (is("DELETE", "/simulator/tokens")) {
    state_.RevokeTokens();
    return ApiAnswer{204, ""};
  }
  throw HttpError(404, "No such admin endpoint: " + std::string(method) + " " + path);
}

}  // namespace simulator
