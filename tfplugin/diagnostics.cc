/*
 * Builds attribute paths step by step and renders them as text. The extending methods copy the
 * path and add to the copy, so one parent path can serve several children.
 */
#include "tfplugin/diagnostics.h"

#include <ostream>
#include <utility>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"

namespace tfplugin {

AttributePath::AttributePath(std::string name) {
  // An empty name adds no step, so that empty() holds for it.
  if (!name.empty()) steps_.emplace_back(std::move(name));
}

AttributePath AttributePath::Attr(std::string name) const {
  AttributePath p = *this;
  p.steps_.emplace_back(std::move(name));
  return p;
}

AttributePath AttributePath::MapKey(std::string key) const {
  AttributePath p = *this;
  // The Key wrapper tells a map key from an attribute name, as both are strings.
  p.steps_.emplace_back(Key{std::move(key)});
  return p;
}

AttributePath AttributePath::Index(int64_t index) const {
  AttributePath p = *this;
  p.steps_.emplace_back(index);
  return p;
}

std::string AttributePath::ToString() const {
  std::string out;
  for (const Step& s : steps_) {
    if (const auto* name = std::get_if<std::string>(&s)) {
      // The dot only separates: a leading name gets none.
      absl::StrAppend(&out, out.empty() ? "" : ".", *name);
    } else if (const auto* key = std::get_if<Key>(&s)) {
      absl::StrAppend(&out, "[\"", absl::CEscape(key->key), "\"]");
    } else {
      absl::StrAppend(&out, "[", std::get<int64_t>(s), "]");
    }
  }
  return out;
}

void PrintTo(const AttributePath& path, std::ostream* os) {
  *os << "path{" << path.ToString() << "}";
}

}  // namespace tfplugin
