#include "trelvane/builtin_zoneinfo.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"

namespace trelvane {

std::string_view BuiltinZoneFile(std::string_view name) {
  using builtin_zoneinfo::kZones;
  const builtin_zoneinfo::Zone* end = kZones + builtin_zoneinfo::kZoneCount;
  const builtin_zoneinfo::Zone* at = std::lower_bound(
      kZones, end, name,
      [](const builtin_zoneinfo::Zone& z, std::string_view n) { return z.name < n; });
  if (at == end || at->name != name) return {};
  return {reinterpret_cast<const char*>(builtin_zoneinfo::kBytes) + at->offset, at->size};
}

std::string_view BuiltinZoneVersion() { return builtin_zoneinfo::kVersion; }

bool LoadTimeZoneOrBuiltin(std::string_view name, absl::TimeZone* zone) {
  return absl::LoadTimeZone(std::string(name), zone);
}

}  // namespace trelvane

// The zone loader asks this factory for every zone it has not loaded yet; it
// is absl's documented hook for supplying zone files (a weak definition in
// absl gives the default). The file loader comes first; a name that it
// cannot find is looked up in the built-in database.
namespace absl {
ABSL_NAMESPACE_BEGIN
namespace time_internal {
namespace cctz_extension {
namespace {

class BuiltinSource : public cctz::ZoneInfoSource {
 public:
  explicit BuiltinSource(std::string_view data) : data_(data) {}

  std::size_t Read(void* ptr, std::size_t size) override {
    size = std::min(size, data_.size());
    std::memcpy(ptr, data_.data(), size);
    data_.remove_prefix(size);
    return size;
  }
  int Skip(std::size_t offset) override {
    if (offset > data_.size()) return -1;
    data_.remove_prefix(offset);
    return 0;
  }
  std::string Version() const override { return std::string(trelvane::BuiltinZoneVersion()); }

 private:
  std::string_view data_;
};

std::unique_ptr<cctz::ZoneInfoSource> RootThenBuiltin(
    const std::string& name,
    const std::function<std::unique_ptr<cctz::ZoneInfoSource>(const std::string&)>& from_root) {
  if (std::unique_ptr<cctz::ZoneInfoSource> source = from_root(name)) return source;
  const std::string_view data = trelvane::BuiltinZoneFile(name);
  if (data.empty()) return nullptr;
  return std::make_unique<BuiltinSource>(data);
}

}  // namespace

ZoneInfoSourceFactory zone_info_source_factory = RootThenBuiltin;

}  // namespace cctz_extension
}  // namespace time_internal
ABSL_NAMESPACE_END
}  // namespace absl
