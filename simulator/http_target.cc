/*
 * Splits a request target at its first question mark, decodes the path and the query parts, and
 * matches decoded paths against patterns. Splitting comes before decoding throughout the query, so
 * an escaped separator stays part of its value. ParseTarget builds the Query, whose typed readers
 * go through Get or All and then ParseDecimal, and PathInt does the same for parameters captured
 * by PathPattern::Match. Failed conversions surface as HttpError 400.
 */
#include "simulator/http_target.h"

#include <charconv>

#include "simulator/json_util.h"

namespace simulator {

namespace {

// Returns -1 for a character that is not a hex digit, which lets UrlDecode keep the escape as
// plain text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole text must be consumed, so 12x is refused, as are an empty string, a leading plus or
// blank, and a number beyond 64 bits. A leading minus is accepted.
std::optional<int64_t> ParseDecimal(std::string_view s) {
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return n;
}

}  // namespace

std::string UrlDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Both digits must lie inside the text. An escape cut short, as in "a%4", falls through and is
    // copied one character at a time.
    if (c == '%' && i + 2 < s.size()) {
      int hi = HexValue(s[i + 1]);
      int lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plus_is_space && c == '+') ? ' ' : c;
  }
  return out;
}

Query::Query(std::string_view raw) {
  size_t start = 0;
  // The bound includes raw.size() so that a trailing & ends in one last empty piece, which is
  // dropped; the next start is past the end and stops the loop.
  while (start <= raw.size()) {
    size_t end = raw.find('&', start);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view piece = raw.substr(start, end - start);
    if (!piece.empty()) {
      // Only the first = separates, so a=b=c gives the value b=c. A piece without one becomes a
      // key with an empty value, which Has and Get still find.
      size_t eq = piece.find('=');
      std::string_view k = piece.substr(0, eq);
      std::string_view v = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
      pairs_.emplace_back(UrlDecode(k, true), UrlDecode(v, true));
    }
    start = end + 1;
  }
}

bool Query::Has(std::string_view key) const {
  for (const auto& [k, v] : pairs_) {
    if (k == key) return true;
  }
  return false;
}

std::optional<std::string> Query::Get(std::string_view key) const {
  for (const auto& [k, v] : pairs_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Query::All(std::string_view key) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : pairs_) {
    if (k == key && !v.empty()) out.push_back(v);
  }
  return out;
}

std::optional<bool> Query::Bool(std::string_view key) const {
  auto v = Get(key);
  if (!v) return std::nullopt;
  if (*v == "true") return true;
  if (*v == "false") return false;
  throw HttpError(400, "Query parameter " + std::string(key) + " must be true or false");
}

// A key that is present but empty is refused with a 400, because Get returns the empty value.
// IntList differs: it reads through All, which leaves empty values out.
std::optional<int64_t> Query::Int(std::string_view key) const {
  auto v = Get(key);
  if (!v) return std::nullopt;
  auto n = ParseDecimal(*v);
  if (!n) throw HttpError(400, "Query parameter " + std::string(key) + " must be an integer");
  return n;
}

std::vector<int64_t> Query::IntList(std::string_view key) const {
  std::vector<int64_t> out;
  for (const std::string& v : All(key)) {
    auto n = ParseDecimal(v);
    if (!n) throw HttpError(400, "Query parameter " + std::string(key) + " must hold integers");
    out.push_back(*n);
  }
  return out;
}

// A missing parameter and one that does not parse end in the same error.
int64_t PathInt(const std::map<std::string, std::string>& params, std::string_view key) {
  auto it = params.find(std::string(key));
  std::optional<int64_t> n;
  if (it != params.end()) n = ParseDecimal(it->second);
  if (!n) throw HttpError(400, "The path parameter " + std::string(key) + " must be an integer");
  return *n;
}

Target ParseTarget(std::string_view target) {
  Target t;
  size_t q = target.find('?');
  t.raw_path = std::string(target.substr(0, q));
  // A plus stays a plus in the path; it stands for a blank only in the query. Since the question
  // mark was looked for first, %3F decodes into the path without starting a query.
  t.path = UrlDecode(t.raw_path, false);
  if (q != std::string_view::npos) {
    t.raw_query = std::string(target.substr(q + 1));
    t.query = Query(t.raw_query);
  }
  return t;
}

// Drops empty segments, so /a//b/ gives a and b. The views point into the argument, which must
// outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

PathPattern::PathPattern(std::string_view pattern) : text_(pattern) {
  for (std::string_view seg : SplitPath(pattern)) {
    // The braces are stripped, so {id} is stored as id, the key under which Match reports the
    // value.
    bool is_param = seg.size() >= 2 && seg.front() == '{' && seg.back() == '}';
    segments_.push_back({std::string(is_param ? seg.substr(1, seg.size() - 2) : seg), is_param});
    if (!is_param) ++literal_count_;
  }
}

bool PathPattern::Match(std::string_view path, std::map<std::string, std::string>* params) const {
  // Strict: a doubled or trailing slash does not name the same resource, so a
  // client that fails to clean its URL gets a 404.
  if (path.empty() || path.front() != '/') return false;
  std::vector<std::string_view> segs;
  size_t start = 1;
  while (true) {
    size_t end = path.find('/', start);
    segs.push_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Unlike SplitPath, the loop above keeps empty segments. /a/ therefore yields two and fails
  // against the pattern /a here.
  if (segs.size() != segments_.size()) return false;
  // Values are collected apart and handed over at the end, so a failed match leaves the caller's
  // map unchanged. A null params asks just for the yes or no, as FaultSet::Take does.
  std::map<std::string, std::string> found;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (segments_[i].is_param) {
      if (segs[i].empty()) return false;
      found[segments_[i].text] = std::string(segs[i]);
    } else if (segments_[i].text != segs[i]) {
      return false;
    }
  }
  if (params != nullptr) *params = std::move(found);
  return true;
}

}  // namespace simulator
