/*
 * Turns each received request into a JSON entry, masks secrets in it, and stores it in memory and,
 * if a file is open, as a line there. Record builds the entry before it takes the mutex, which
 * then guards the counter, the file and the deque. OpenFile has to come first for requests to
 * reach the file.
 */
#include "simulator/request_log.h"

#include <chrono>

#include "absl/strings/match.h"

namespace simulator {

namespace {

constexpr size_t kMaxEntries = 100000;
constexpr std::string_view kRedacted = "<redacted>";

bool IsSecretKey(std::string_view key) {
  static constexpr std::string_view kSecrets[] = {
      "password",        "ipmipassword",   "cacertificate",    "accesstoken",
      "secretaccesskey", "applicationkey", "clientprivatekey", "clientsecret"};
  for (std::string_view s : kSecrets) {
    if (absl::EqualsIgnoreCase(absl::string_view(key.data(), key.size()),
                               absl::string_view(s.data(), s.size())))
      return true;
  }
  return false;
}

bjson::array Pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
  bjson::array out;
  for (const auto& [k, v] : pairs) out.push_back(bjson::array{bjson::string(k), bjson::string(v)});
  return out;
}

}  // namespace

// Walks the tree to any depth. A secret member is replaced whole, even if it holds an object, and
// a null one stays null. The |= always evaluates its right side, so the walk goes on after the
// first hit.
bool RedactSecrets(bjson::value& v) {
  bool changed = false;
  if (v.is_object()) {
    for (auto& kv : v.get_object()) {
      if (IsSecretKey(kv.key()) && !kv.value().is_null()) {
        kv.value() = kRedacted;
        changed = true;
      } else {
        changed |= RedactSecrets(kv.value());
      }
    }
  } else if (v.is_array()) {
    for (bjson::value& e : v.get_array()) changed |= RedactSecrets(e);
  }
  return changed;
}

std::optional<std::string> RequestLog::OpenFile(const std::string& path) {
  std::lock_guard lock(mu_);
  file_.open(path, std::ios::app);
  if (!file_) return "cannot open request log " + path;
  return std::nullopt;
}

// Needs no lock, as it reads no member but the constant log_secrets_.
bjson::object RequestLog::Entry(const LoggedRequest& r) const {
  bool redacted = false;
  auto headers = r.headers;
  if (!log_secrets_) {
    for (auto& [name, value] : headers) {
      if (!absl::EqualsIgnoreCase(name, "Authorization")) continue;
      // Keeps the scheme: "Bearer abc" becomes "Bearer <redacted>". A value without a blank is
      // replaced entirely.
      size_t blank = value.find(' ');
      value =
          (blank == std::string::npos ? "" : value.substr(0, blank + 1)) + std::string(kRedacted);
      redacted = true;
    }
  }
  bjson::object e;
  e["timeUsecs"] = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  e["method"] = r.method;
  e["path"] = r.raw_path;
  e["query"] = Pairs(r.query);
  e["headers"] = Pairs(headers);
  std::string body = r.body;
  if (!log_secrets_ && !body.empty()) {
    try {
      bjson::value v = ParseJson(body);
      // The body is serialized anew only after a replacement; otherwise it is logged exactly as
      // sent.
      if (RedactSecrets(v)) {
        body = bjson::serialize(v);
        redacted = true;
      }
    } catch (const HttpError&) {
      // Not JSON: nothing to recognise as a secret.
    }
  }
  if (IsValidUtf8(body)) {
    e["body"] = body;
  } else {
    e["bodyBase64"] = Base64(body);
  }
  if (redacted) e["redacted"] = true;
  return e;
}

void RequestLog::Record(const LoggedRequest& r) {
  bjson::object e = Entry(r);
  std::lock_guard lock(mu_);
  // Numbered under the lock, so seq follows the order of storing, while timeUsecs was taken
  // earlier and may be slightly out of order.
  e["seq"] = ++seq_;
  if (file_.is_open()) {
    file_ << bjson::serialize(e) << '\n';
    file_.flush();
  }
  entries_.push_back(std::move(e));
  if (entries_.size() > kMaxEntries) entries_.pop_front();
}

bjson::array RequestLog::Entries() const {
  std::lock_guard lock(mu_);
  bjson::array out;
  for (const bjson::object& e : entries_) out.push_back(e);
  return out;
}

// Numbering continues after a clear, and the file keeps its lines.
void RequestLog::Clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

}  // namespace simulator
