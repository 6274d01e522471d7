// Lookups of what a configuration names. How a lookup by name picks the
// object it acts on among the objects the cluster answered to a query by that
// name: the cluster's filter decides what it answers, and it may answer more
// than was asked for (or other names altogether), but the object acted on
// must carry the name the configuration gives. One rule for every such
// lookup: the job of a job run and of a restore, and the policy and the
// storage domain of a job, and what import and the data sources look up. And
// the error of a lookup that found nothing, which says what was not found;
// and a delete that finds its object gone.
#ifndef TRELVANE_TRELVANE_LOOKUP_H_
#define TRELVANE_TRELVANE_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/str_cat.h"
#include "apihelper/error.h"
#include "models/protection_job.h"
#include "models/protection_source.h"
#include "tfplugin/resource.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"

namespace trelvane {

// The index of the first of `names` that equals `wanted`; failing that, of
// the first that equals it when letter case is ignored (ASCII letters; a
// cluster may match names that way); none when neither exists or `wanted` is
// empty (an empty name names nothing).
std::optional<size_t> MatchName(const std::vector<std::string_view>& names,
                                std::string_view wanted);

// Every object that the rule of MatchName picks at its first step that picks
// any: the indices of the objects with a name that equals `wanted` or,
// failing any, of those with one that equals it when letter case is ignored.
// An object may go by several names (a source by its name and by its
// registered endpoint), `names[i]` being those of object i. Empty when none
// matches or `wanted` is empty.
std::vector<size_t> MatchingNames(const std::vector<std::vector<std::string_view>>& names,
                                  std::string_view wanted);

// The first object of `answer` that MatchName picks by the name `name_of`
// reads from it, or nullptr. Logs a line when the object picked carries the
// name in another letter case, so that the log shows which one was taken.
template <class T, class NameOf>
const T* FindByName(const std::vector<T>& answer, std::string_view wanted, NameOf name_of);

// The name a protection job goes by, for FindByName.
inline std::string_view JobName(const models::ProtectionJob& job) { return job.Name; }

// Says that a lookup of a `what` ("protection job") by the name `wanted`
// found none, and what the cluster answered instead: the names of the first
// few objects of the answer (and how many more there were).
std::string NoneNamed(std::string_view what, std::string_view wanted,
                      const std::vector<std::string_view>& answered);
template <class T, class NameOf>
std::string NoneNamed(std::string_view what, std::string_view wanted, const std::vector<T>& answer,
                      NameOf name_of);

// `items` quoted and joined with ", "; at most kMaxListed of them, followed
// by "and N more" when there are more. "none" for an empty list.
inline constexpr size_t kMaxListed = 5;
std::string QuotedList(const std::vector<std::string_view>& items);

// The error a lookup that found nothing returns: `summary`, with `detail`
// (what was not found, and what the cluster answered instead) as its detail,
// every secret the callback holds masked and cut to a readable length as
// ErrorDetail does; the detail is logged as an "[INFO]" line.
tfplugin::CallbackError NotFound(std::string summary, std::string_view detail,
                                 const tfplugin::ResourceData& d, const tfplugin::Meta& meta);

// How a delete of the `what` ("protection job") `id` ends that the cluster
// answered with `deleted`: success when it succeeded, and also when the
// answer was 404, since the object is gone, which is what a destroy asks for
// (one removed behind Terraform's back must not fail every destroy for
// ever); that is logged as an "[WARN]" line with the id. Any other failure is
// FailedCall(summary, ...).
tfplugin::CallbackResult DeleteOutcome(const apihelper::Status& deleted, std::string_view what,
                                       int64_t id, std::string summary,
                                       const tfplugin::ResourceData& d, const tfplugin::Meta& meta);

// A lookup by name of one kind of object: how the cluster is asked for the
// objects of a name, how an answered object's name and identifier read, and
// the summaries of its errors.
template <class T>
struct NamedLookup {
  std::string_view what;       // "protection policy"
  std::string_view failed;     // the query failed
  std::string_view not_found;  // no object answered carries the name
  std::string_view ambiguous;  // several do, where only one may (Among::kOnlyOne)
  apihelper::Result<std::vector<T>> (*query)(Client& client, const std::string& name);
  std::string_view (*name_of)(const T& object);
  std::string (*id_of)(const T& object);
};

// Which object a lookup takes when several carry the name: the first (what
// a resource's create and update do, unchanged), or only one, where two are
// an error that lists them (import and the data sources: adopting or
// reading the wrong one of two is worse than asking).
enum class Among { kFirst, kOnlyOne };

// The object named `wanted`, among those the cluster answers to the query
// by that name, as MatchName picks it. A failed query is
// FailedCall(lookup.failed); no object of that name is
// NotFound(lookup.not_found), whose detail lists what the cluster answered;
// with Among::kOnlyOne, two or more of that name are
// NotFound(lookup.ambiguous), whose detail lists them with their ids.
template <class T>
std::expected<T, tfplugin::CallbackError> LookUpByName(Client& client, const NamedLookup<T>& lookup,
                                                       const std::string& wanted,
                                                       const tfplugin::ResourceData& d,
                                                       const tfplugin::Meta& meta,
                                                       Among among = Among::kFirst);

// The protection policies and the storage domains, by name, with the
// messages of a job's create and update.
extern const NamedLookup<models::ProtectionPolicy> kPolicyLookup;
extern const NamedLookup<models::ViewBox> kStorageDomainLookup;
// The protection jobs, by name.
extern const NamedLookup<models::ProtectionJob> kJobLookup;

// The object of `answer`, the answer to a query by identifier, whose id_of
// is `id` (a cluster's filter may answer more than was asked for). A failed
// query is FailedCall(lookup.failed); none with that id is
// NotFound(lookup.not_found).
template <class T>
std::expected<T, tfplugin::CallbackError> PickById(apihelper::Result<std::vector<T>> answer,
                                                   const NamedLookup<T>& lookup,
                                                   const std::string& id,
                                                   const tfplugin::ResourceData& d,
                                                   const tfplugin::Meta& meta);

// The identifier that `text` names when it is one: decimal digits only,
// within the 64-bit range. Import takes such a text as an identifier and any
// other as a name.
std::optional<int64_t> AsIdentifier(std::string_view text);

// Says that several objects of `what` carry the name `wanted`, so that none
// is taken, and lists them (`described`: each one's name and id).
std::string SeveralNamed(std::string_view what, std::string_view wanted,
                         const std::vector<std::string>& described);

// The registered VMware source known as `wanted`, among the root nodes
// `nodes`: by the name of its object or the endpoint it was registered
// with, under the rule of MatchingNames; one only, as Among::kOnlyOne.
// Errors as LookUpByName's, with `not_found` and `ambiguous` as summaries.
std::expected<models::ProtectionSourceNode, tfplugin::CallbackError> PickSource(
    std::vector<models::ProtectionSourceNode> nodes, const std::string& wanted,
    std::string_view not_found, std::string_view ambiguous, const tfplugin::ResourceData& d,
    const tfplugin::Meta& meta);

namespace lookup_internal {
void LogCaseInsensitiveMatch(std::string_view wanted, std::string_view found);
template <class T, class NameOf>
std::vector<std::string_view> Names(const std::vector<T>& answer, NameOf name_of) {
  std::vector<std::string_view> names;
  names.reserve(answer.size());
  for (const T& item : answer) names.push_back(name_of(item));
  return names;
}
}  // namespace lookup_internal

template <class T, class NameOf>
const T* FindByName(const std::vector<T>& answer, std::string_view wanted, NameOf name_of) {
  const std::vector<std::string_view> names = lookup_internal::Names(answer, name_of);
  const std::optional<size_t> at = MatchName(names, wanted);
  if (!at) return nullptr;
  if (names[*at] != wanted) lookup_internal::LogCaseInsensitiveMatch(wanted, names[*at]);
  return &answer[*at];
}

template <class T, class NameOf>
std::string NoneNamed(std::string_view what, std::string_view wanted, const std::vector<T>& answer,
                      NameOf name_of) {
  return NoneNamed(what, wanted, lookup_internal::Names(answer, name_of));
}

template <class T>
std::expected<T, tfplugin::CallbackError> LookUpByName(Client& client, const NamedLookup<T>& lookup,
                                                       const std::string& wanted,
                                                       const tfplugin::ResourceData& d,
                                                       const tfplugin::Meta& meta, Among among) {
  auto answer = lookup.query(client, wanted);
  if (!answer) {
    return std::unexpected(FailedCall(std::string(lookup.failed), answer.error(), d, meta));
  }
  if (among == Among::kFirst) {
    const T* found = FindByName(*answer, wanted, lookup.name_of);
    if (found != nullptr) return *found;
  } else {
    std::vector<std::vector<std::string_view>> names;
    for (const T& object : *answer) names.push_back({lookup.name_of(object)});
    const std::vector<size_t> picked = MatchingNames(names, wanted);
    if (picked.size() == 1) {
      const T& found = (*answer)[picked.front()];
      if (lookup.name_of(found) != wanted) {
        lookup_internal::LogCaseInsensitiveMatch(wanted, lookup.name_of(found));
      }
      return found;
    }
    if (picked.size() > 1) {
      std::vector<std::string> described;
      for (size_t i : picked) {
        const T& object = (*answer)[i];
        described.push_back(absl::StrCat("\"", tfplugin::Sv(lookup.name_of(object)), "\" (id ",
                                         lookup.id_of(object), ")"));
      }
      return std::unexpected(NotFound(std::string(lookup.ambiguous),
                                      SeveralNamed(lookup.what, wanted, described), d, meta));
    }
  }
  return std::unexpected(NotFound(std::string(lookup.not_found),
                                  NoneNamed(lookup.what, wanted, *answer, lookup.name_of), d,
                                  meta));
}

template <class T>
std::expected<T, tfplugin::CallbackError> PickById(apihelper::Result<std::vector<T>> answer,
                                                   const NamedLookup<T>& lookup,
                                                   const std::string& id,
                                                   const tfplugin::ResourceData& d,
                                                   const tfplugin::Meta& meta) {
  if (!answer) {
    return std::unexpected(FailedCall(std::string(lookup.failed), answer.error(), d, meta));
  }
  for (T& object : *answer) {
    if (lookup.id_of(object) == id) return std::move(object);
  }
  return std::unexpected(NotFound(
      std::string(lookup.not_found),
      absl::StrCat("The cluster lists no ", tfplugin::Sv(lookup.what), " with the id ", id, "."), d,
      meta));
}

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_LOOKUP_H_
