/*
 * Turns JSON fault rules into actions and hands them out request by request, counting down each
 * rule's skip and times as it goes. Add parses before it takes the lock, and Take is where uses
 * are consumed. The same mutex guards the handshake stall, in which MaybeStall blocks until the
 * hold time passes, ReleaseStalls moves the epoch on or Shutdown sets its flag. Sleep shares the
 * condition variable but is cut short by Shutdown alone. Shutdown is final, as nothing here clears
 * the flag.
 */
#include "simulator/faults.h"

#include <chrono>
#include <expected>
#include <set>

#include "absl/strings/escaping.h"

namespace simulator {

namespace {

constexpr std::string_view kApiBase = "/quarnservices/api/v1";

// Largest body a repeatBody may describe.
constexpr size_t kMaxRepeatedBytes = size_t{1} << 30;

// head + item (times copies, comma separated) + tail.
std::expected<std::string, std::string> RepeatedBody(const bjson::value& v) {
  if (!v.is_object()) return std::unexpected("repeatBody must be an object");
  const bjson::object& o = v.get_object();
  static const std::set<std::string_view> kKeys = {"head", "item", "times", "tail"};
  for (const auto& kv : o) {
    if (!kKeys.contains(kv.key()))
      return std::unexpected("unknown repeatBody member " + std::string(kv.key()));
  }
  const std::string head = OptString(o, "head").value_or("");
  const std::string item = OptString(o, "item").value_or("");
  const std::string tail = OptString(o, "tail").value_or("");
  const int64_t times = OptInt(o, "times").value_or(0);
  if (times < 0) return std::unexpected("repeatBody times must not be negative");
  // Counts a comma for each copy, one more than is written. It also keeps the divisor below from
  // being zero when item is empty.
  const size_t each = item.size() + 1;
  // Dividing the limit avoids the overflow that multiplying times by the item size could cause.
  // With item "bb" and no head or tail the bound is 1073741824 / 3 = 357913941 copies.
  if (static_cast<uint64_t>(times) > (kMaxRepeatedBytes - head.size() - tail.size()) / each) {
    return std::unexpected("repeatBody describes more than 1 GiB");
  }
  std::string body;
  body.reserve(head.size() + static_cast<size_t>(times) * each + tail.size());
  body.append(head);
  for (int64_t i = 0; i < times; ++i) {
    if (i > 0) body.push_back(',');
    body.append(item);
  }
  body.append(tail);
  return body;
}

}  // namespace

// Works on its argument alone and needs no lock. Members of the wrong type surface as HttpError
// from the Opt helpers and are turned into the returned error at the end.
std::expected<FaultSet::Rule, std::string> FaultSet::Parse(const bjson::value& v) {
  if (!v.is_object()) return std::unexpected("a fault rule must be an object");
  const bjson::object& o = v.get_object();
  Rule r;
  // The rule as it was sent is kept for List to show.
  r.text = o;
  try {
    static const std::set<std::string_view> kKeys = {
        "method",      "path",    "action",  "status", "body",  "bodyBase64", "repeatBody",
        "contentType", "headers", "delayMs", "dripMs", "times", "skip",       "serve"};
    for (const auto& kv : o) {
      // An unknown member is refused, so that a misspelt one does not leave a rule that quietly
      // acts differently.
      if (!kKeys.contains(kv.key()))
        return std::unexpected("unknown fault member " + std::string(kv.key()));
    }
    r.method = OptString(o, "method").value_or("*");
    auto path = OptString(o, "path");
    if (!path || path->empty()) return std::unexpected("a fault rule needs a path");
    std::string p = *path;
    if (p.starts_with(kApiBase)) p = p.substr(kApiBase.size());
    // A lone "*" leaves an empty prefix, which matches every path. A rule without the star gets a
    // pattern instead, and Take relies on one or the other being set.
    if (p.ends_with("*")) {
      r.prefix = true;
      p.pop_back();
    } else {
      r.pattern.emplace(p);
    }
    r.path = p;
    // A status alone is enough to mean "respond", while a rule with just a path and delayMs delays
    // the request and lets it through.
    std::string action = OptString(o, "action").value_or(o.contains("status") ? "respond" : "pass");
    using K = FaultAction::Kind;
    if (action == "pass") {
      r.action.kind = K::kPass;
    } else if (action == "respond") {
      r.action.kind = K::kRespond;
    } else if (action == "malformed") {
      r.action.kind = K::kMalformed;
    } else if (action == "truncate") {
      r.action.kind = K::kTruncate;
    } else if (action == "close") {
      r.action.kind = K::kClose;
    } else if (action == "drip") {
      r.action.kind = K::kDrip;
    } else {
      return std::unexpected("unknown fault action " + action);
    }
    int64_t status = OptInt(o, "status").value_or(r.action.kind == K::kRespond ? 500 : 200);
    if (status < 100 || status > 599) return std::unexpected("status must be 100 to 599");
    r.action.status = static_cast<int>(status);
    std::string body;
    // Each contains gives 0 or 1, so the sum is the number of body forms present.
    if (o.contains("body") + o.contains("bodyBase64") + o.contains("repeatBody") > 1) {
      return std::unexpected("a fault rule takes one of body, bodyBase64 and repeatBody");
    }
    if (auto b64 = o.find("bodyBase64"); b64 != o.end()) {
      // Bytes a JSON string cannot carry: text that is not UTF-8.
      if (!b64->value().is_string() ||
          !absl::Base64Unescape(std::string(b64->value().get_string()), &body)) {
        return std::unexpected("bodyBase64 must be a base64 string");
      }
    } else if (auto it = o.find("body"); it != o.end()) {
      // A string is sent as its bare text, without quotes, and any other JSON value in serialised
      // form. An empty string still counts as a given body, so the defaults below do not apply.
      body = it->value().is_string() ? std::string(it->value().get_string())
                                     : bjson::serialize(it->value());
    } else if (auto rep = o.find("repeatBody"); rep != o.end()) {
      auto built = RepeatedBody(rep->value());
      if (!built) return std::unexpected(built.error());
      body = std::move(*built);
    } else if (r.action.kind == K::kRespond) {
      body = ErrorBody(r.action.status, "Injected fault");
    } else if (r.action.kind == K::kMalformed) {
      body = "{\"id\": 1, \"name\": \"unterminated";
    } else if (r.action.kind == K::kTruncate) {
      body = "[{\"id\": 1, \"name\": \"first\"}, {\"id\": 2, \"name\": \"second\"}]";
    } else if (r.action.kind == K::kDrip) {
      // More than a client's stall rule wants to see in a minute, at the
      // default pace.
      body = std::string(2048, ' ') + "{}";
    }
    r.action.body = std::make_shared<const std::string>(std::move(body));
    r.action.content_type = OptString(o, "contentType").value_or("application/json");
    if (auto it = o.find("headers"); it != o.end()) {
      if (!it->value().is_object()) return std::unexpected("headers must be an object");
      for (const auto& h : it->value().get_object()) {
        if (!h.value().is_string()) return std::unexpected("a header value must be a string");
        r.action.headers.emplace_back(std::string(h.key()), std::string(h.value().get_string()));
      }
    }
    r.action.delay_ms = OptInt(o, "delayMs").value_or(0);
    r.action.drip_ms = OptInt(o, "dripMs").value_or(1000);
    r.action.serve = OptBool(o, "serve").value_or(false);
    // A pass already serves the request and has no answer of its own to put in place of the usual
    // one.
    if (r.action.serve && r.action.kind == K::kPass) {
      return std::unexpected("serve goes with an action that answers in place of the request");
    }
    // -1 stands for no limit.
    r.times = OptInt(o, "times").value_or(-1);
    r.skip = OptInt(o, "skip").value_or(0);
    // A times of 0 must not get through: Take erases a rule when its count drops to 0, so one that
    // started there would never expire.
    if (r.action.delay_ms < 0 || r.skip < 0 || r.times == 0 || r.times < -1 ||
        r.action.drip_ms <= 0) {
      return std::unexpected(
          "delayMs and skip must not be negative, times and dripMs must be positive");
    }
  } catch (const HttpError& e) {
    return std::unexpected(e.what());
  }
  return r;
}

// Rules are collected in a local vector first, so an array whose second rule is bad returns before
// the first one is stored. An empty array succeeds and adds nothing.
std::optional<std::string> FaultSet::Add(const bjson::value& rules) {
  std::vector<Rule> parsed;
  if (rules.is_array()) {
    for (const bjson::value& v : rules.get_array()) {
      auto r = Parse(v);
      if (!r) return r.error();
      parsed.push_back(std::move(*r));
    }
  } else {
    auto r = Parse(rules);
    if (!r) return r.error();
    parsed.push_back(std::move(*r));
  }
  std::lock_guard lock(mu_);
  for (Rule& r : parsed) rules_.push_back(std::move(r));
  return std::nullopt;
}

void FaultSet::Clear() {
  std::lock_guard lock(mu_);
  rules_.clear();
}

bjson::array FaultSet::List() const {
  std::lock_guard lock(mu_);
  bjson::array out;
  for (const Rule& r : rules_) {
    bjson::object o = r.text;
    // Overwrites the numbers as sent with what is left of them. A rule without a limit shows -1.
    o["times"] = r.times;
    o["skip"] = r.skip;
    out.push_back(std::move(o));
  }
  return out;
}

// The first matching rule decides alone: while it is still skipping, rules after it are not
// consulted. With skip 1 and times 1, three requests are served, faulted and served.
std::optional<FaultAction> FaultSet::Take(std::string_view method, std::string_view api_path) {
  std::lock_guard lock(mu_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (it->method != "*" && it->method != method) continue;
    bool hit = it->prefix ? api_path.starts_with(it->path) : it->pattern->Match(api_path, nullptr);
    if (!hit) continue;
    if (it->skip > 0) {
      --it->skip;
      return std::nullopt;
    }
    // Copied before the erase below destroys the rule. The body is held by a shared pointer, so
    // its bytes are not copied.
    FaultAction action = it->action;
    if (it->times > 0 && --it->times == 0) rules_.erase(it);
    return action;
  }
  return std::nullopt;
}

// Replaces a pending count instead of adding to it. Handshakes already held keep the hold time
// they began with.
void FaultSet::StallNext(int64_t connections, int64_t hold_ms) {
  std::lock_guard lock(mu_);
  stall_pending_ = connections;
  stall_hold_ms_ = hold_ms;
}

// The count is taken down under the lock, so two handshakes arriving together cannot both use the
// last pending stall.
void FaultSet::MaybeStall() {
  std::unique_lock lock(mu_);
  if (stall_pending_ <= 0 || shutdown_) return;
  --stall_pending_;
  ++stalled_now_;
  // Remembering the epoch ties this wait to releases made after it began. A later stall starts
  // from the new epoch, so no flag has to be reset between them. The wait gives up the mutex, so
  // other calls go on meanwhile.
  uint64_t epoch = release_epoch_;
  cv_.wait_for(lock, std::chrono::milliseconds(stall_hold_ms_),
               [&] { return shutdown_ || release_epoch_ != epoch; });
  --stalled_now_;
}

void FaultSet::ReleaseStalls() {
  {
    std::lock_guard lock(mu_);
    stall_pending_ = 0;
    ++release_epoch_;
  }
  cv_.notify_all();
}

int64_t FaultSet::stalled_now() const {
  std::lock_guard lock(mu_);
  return stalled_now_;
}

// The predicate is true just when Shutdown was called, hence the negation. ReleaseStalls also
// wakes this wait, but the predicate sends it back to sleep. After Shutdown it returns false at
// once.
bool FaultSet::Sleep(int64_t ms) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return shutdown_; });
}

void FaultSet::Shutdown() {
  {
    // The flag is set under the lock so that a waiter which has just tested it cannot miss the
    // wake-up.
    std::lock_guard lock(mu_);
    shutdown_ = true;
  }
  cv_.notify_all();
}

}  // namespace simulator
