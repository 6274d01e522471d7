#include "trelvane/lookup.h"

#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"

namespace trelvane {

std::optional<size_t> MatchName(const std::vector<std::string_view>& names,
                                std::string_view wanted) {
  if (wanted.empty()) return std::nullopt;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) return i;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (absl::EqualsIgnoreCase(tfplugin::Sv(names[i]), tfplugin::Sv(wanted))) return i;
  }
  return std::nullopt;
}

std::string QuotedList(const std::vector<std::string_view>& items) {
  if (items.empty()) return "none";
  std::string out;
  for (size_t i = 0; i < items.size() && i < kMaxListed; ++i) {
    absl::StrAppend(&out, i == 0 ? "" : ", ", "\"", tfplugin::Sv(items[i]), "\"");
  }
  if (items.size() > kMaxListed) absl::StrAppend(&out, " and ", items.size() - kMaxListed, " more");
  return out;
}

std::string NoneNamed(std::string_view what, std::string_view wanted,
                      const std::vector<std::string_view>& answered) {
  if (wanted.empty()) {
    return absl::StrCat("The name given is empty, and an empty name names no ", tfplugin::Sv(what),
                        ".");
  }
  const std::string asked = absl::StrCat("No ", tfplugin::Sv(what), " on the cluster is named \"",
                                         tfplugin::Sv(wanted), "\"");
  if (answered.empty()) return absl::StrCat(asked, ": the cluster answered none.");
  return absl::StrCat(asked, ", in any letter case: the cluster answered ", QuotedList(answered),
                      ".");
}

tfplugin::CallbackError NotFound(std::string summary, std::string_view detail,
                                 const tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  std::string masked = ErrorDetail(detail, d, meta);
  tfplugin::LogLine(absl::StrCat("[INFO] ", masked));
  return tfplugin::CallbackError{std::move(summary), std::move(masked)};
}

tfplugin::CallbackResult DeleteOutcome(const apihelper::Status& deleted, std::string_view what,
                                       int64_t id, std::string summary,
                                       const tfplugin::ResourceData& d,
                                       const tfplugin::Meta& meta) {
  if (deleted) return tfplugin::Ok();
  const apihelper::APIError* refused = deleted.error().api();
  if (refused != nullptr && refused->ResponseCode == 404) {
    tfplugin::LogLine(absl::StrCat("[WARN] The ", tfplugin::Sv(what), " ", id,
                                   " is already gone from the cluster (404); nothing to delete"));
    return tfplugin::Ok();
  }
  return FailedCall(std::move(summary), deleted.error(), d, meta);
}

namespace lookup_internal {
void LogCaseInsensitiveMatch(std::string_view wanted, std::string_view found) {
  tfplugin::LogLine(absl::StrCat("[INFO] No name equals \"", tfplugin::Sv(wanted),
                                 "\" exactly; using \"", tfplugin::Sv(found),
                                 "\", which equals it when letter case is ignored"));
}
}  // namespace lookup_internal

}  // namespace trelvane
