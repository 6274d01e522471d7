#include "trelvane/lookup.h"

#include <utility>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"

namespace trelvane {

namespace {

// The indices of the objects that MatchingNames picks; with `first_only`,
// at most the first of them. `names_of(i)` gives the names of object i.
template <class NamesOf>
std::vector<size_t> Matching(size_t count, NamesOf names_of, std::string_view wanted,
                             bool first_only) {
  std::vector<size_t> out;
  if (wanted.empty()) return out;
  for (bool ignore_case : {false, true}) {
    for (size_t i = 0; i < count; ++i) {
      for (std::string_view name : names_of(i)) {
        const bool equal = ignore_case
                               ? absl::EqualsIgnoreCase(tfplugin::Sv(name), tfplugin::Sv(wanted))
                               : name == wanted;
        if (!equal) continue;
        out.push_back(i);
        if (first_only) return out;
        break;
      }
    }
    if (!out.empty()) return out;
  }
  return out;
}

}  // namespace

std::optional<size_t> MatchName(const std::vector<std::string_view>& names,
                                std::string_view wanted) {
  const std::vector<size_t> first = Matching(
      names.size(), [&](size_t i) { return std::vector<std::string_view>{names[i]}; }, wanted,
      /*first_only=*/true);
  if (first.empty()) return std::nullopt;
  return first.front();
}

std::vector<size_t> MatchingNames(const std::vector<std::vector<std::string_view>>& names,
                                  std::string_view wanted) {
  return Matching(
      names.size(), [&](size_t i) -> const std::vector<std::string_view>& { return names[i]; },
      wanted, /*first_only=*/false);
}

std::optional<int64_t> AsIdentifier(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int64_t id = 0;
  if (!absl::SimpleAtoi(tfplugin::Sv(text), &id)) return std::nullopt;
  return id;
}

std::string SeveralNamed(std::string_view what, std::string_view wanted,
                         const std::vector<std::string>& described) {
  return absl::StrCat("More than one ", tfplugin::Sv(what), " on the cluster carries the name \"",
                      tfplugin::Sv(wanted),
                      "\" (compared exactly, or else in any letter case), so none is taken: ",
                      absl::StrJoin(described, ", "), ".");
}

namespace {

std::string_view PolicyName(const models::ProtectionPolicy& p) {
  return p.Name ? std::string_view(*p.Name) : std::string_view();
}
std::string PolicyId(const models::ProtectionPolicy& p) { return p.Id.value_or(""); }
std::string_view ViewBoxName(const models::ViewBox& v) { return v.Name; }
std::string ViewBoxId(const models::ViewBox& v) {
  return v.Id ? std::to_string(*v.Id) : std::string();
}
std::string JobId(const models::ProtectionJob& j) {
  return j.Id ? std::to_string(*j.Id) : std::string();
}

}  // namespace

const NamedLookup<models::ProtectionPolicy> kPolicyLookup{
    .what = "protection policy",
    .failed = "Error in getting the protection policy",
    .not_found = "Failed to find the protection policy on Trelvane cluster",
    .ambiguous = "Found more than one protection policy of that name",
    .query =
        [](Client& client, const std::string& name) {
          return client->ProtectionPolicies()->GetProtectionPolicies({.Names = {name}});
        },
    .name_of = PolicyName,
    .id_of = PolicyId,
};

const NamedLookup<models::ViewBox> kStorageDomainLookup{
    .what = "storage domain",
    .failed = "Error in getting the storage domain",
    .not_found = "Failed to find the storage domain on Trelvane cluster",
    .ambiguous = "Found more than one storage domain of that name",
    .query =
        [](Client& client, const std::string& name) {
          return client->ViewBoxes()->GetViewBoxes({.Names = {name}});
        },
    .name_of = ViewBoxName,
    .id_of = ViewBoxId,
};

const NamedLookup<models::ProtectionJob> kJobLookup{
    .what = "protection job",
    .failed = "Error in getting the protection job",
    .not_found = "Failed to find the protection job on Trelvane cluster",
    .ambiguous = "Found more than one protection job of that name",
    .query =
        [](Client& client, const std::string& name) {
          return client->ProtectionJobs()->GetProtectionJobs({.Names = {name}});
        },
    .name_of = JobName,
    .id_of = JobId,
};

std::expected<models::ProtectionSourceNode, tfplugin::CallbackError> PickSource(
    std::vector<models::ProtectionSourceNode> nodes, const std::string& wanted,
    std::string_view not_found, std::string_view ambiguous, const tfplugin::ResourceData& d,
    const tfplugin::Meta& meta) {
  std::vector<std::vector<std::string_view>> names;
  std::vector<std::string_view> listed;
  for (const models::ProtectionSourceNode& node : nodes) {
    std::vector<std::string_view>& of = names.emplace_back();
    if (node.ProtectionSource && node.ProtectionSource->Name) {
      of.push_back(*node.ProtectionSource->Name);
      listed.push_back(*node.ProtectionSource->Name);
    }
    if (node.RegistrationInfo && node.RegistrationInfo->AccessInfo &&
        node.RegistrationInfo->AccessInfo->Endpoint) {
      of.push_back(*node.RegistrationInfo->AccessInfo->Endpoint);
    }
  }
  const std::vector<size_t> picked = MatchingNames(names, wanted);
  if (picked.size() == 1) return std::move(nodes[picked.front()]);
  if (picked.empty()) {
    return std::unexpected(NotFound(
        std::string(not_found),
        wanted.empty()
            ? NoneNamed("VMware source", wanted, listed)
            : absl::StrCat(
                  "No registered VMware source on the cluster is named or registered at \"", wanted,
                  "\", in any letter case; the cluster lists ", QuotedList(listed), "."),
        d, meta));
  }
  std::vector<std::string> described;
  for (size_t i : picked) {
    const models::ProtectionSourceNode& node = nodes[i];
    const std::string name =
        node.ProtectionSource ? node.ProtectionSource->Name.value_or("") : std::string();
    const std::string id = node.ProtectionSource && node.ProtectionSource->Id
                               ? std::to_string(*node.ProtectionSource->Id)
                               : std::string();
    described.push_back(absl::StrCat("\"", name, "\" (id ", id, ")"));
  }
  return std::unexpected(
      NotFound(std::string(ambiguous), SeveralNamed("VMware source", wanted, described), d, meta));
}

std::string QuotedList(const std::vector<std::string_view>& items) {
  if (items.empty()) return "none";
  std::string out;
  // With seven items the loop quotes five and the line after it appends " and 2 more".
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
  // The log line and the returned error share this masked text; logging `detail` itself would
  // write secrets to the log.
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
