// Reading a request target: percent-decoding, the query with its repeated
// keys in order, and path patterns with {name} segments. Typed readers of
// the query and of path parameters refuse a malformed value with an
// HttpError 400 that names it; nothing here keeps state.
#ifndef SIMULATOR_HTTP_TARGET_H_
#define SIMULATOR_HTTP_TARGET_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simulator {

// Percent-decodes `s`; with `plus_is_space` a '+' becomes a blank (query
// components). Malformed escapes are kept as they stand.
std::string UrlDecode(std::string_view s, bool plus_is_space);

// The query of a request: decoded key/value pairs in the order they were sent,
// repeated keys kept (ids=1&ids=2).
class Query {
 public:
  Query() = default;
  explicit Query(std::string_view raw);

  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }
  bool Has(std::string_view key) const;
  // First value of `key`, if any.
  std::optional<std::string> Get(std::string_view key) const;
  // Every value of `key`, in order. Empty values are skipped.
  std::vector<std::string> All(std::string_view key) const;

  // Typed readers; each throws HttpError 400 naming the key when a value does
  // not parse ("true"/"false" for booleans, decimal for integers).
  std::optional<bool> Bool(std::string_view key) const;
  std::optional<int64_t> Int(std::string_view key) const;
  std::vector<int64_t> IntList(std::string_view key) const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

// A request target split into its raw path, decoded path and query.
struct Target {
  std::string raw_path;
  std::string path;
  std::string raw_query;
  Query query;
};
Target ParseTarget(std::string_view target);

// A path pattern such as "/public/protectionJobs/{id}": literal segments and
// "{name}" segments that match any one non-empty segment.
class PathPattern {
 public:
  explicit PathPattern(std::string_view pattern);

  // Matches `path` (already decoded) and fills `params` on success.
  bool Match(std::string_view path, std::map<std::string, std::string>* params) const;
  // Number of literal segments: the more, the more specific the route.
  int literal_count() const { return literal_count_; }
  const std::string& text() const { return text_; }

 private:
  struct Segment {
    std::string text;
    bool is_param;
  };
  std::string text_;
  std::vector<Segment> segments_;
  int literal_count_ = 0;
};

std::vector<std::string_view> SplitPath(std::string_view path);

// The decimal integer path parameter `key`; throws HttpError 400 otherwise.
int64_t PathInt(const std::map<std::string, std::string>& params, std::string_view key);

}  // namespace simulator

#endif  // SIMULATOR_HTTP_TARGET_H_
