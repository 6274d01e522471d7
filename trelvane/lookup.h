// Lookups of what a configuration names. How a lookup by name picks the
// object it acts on among the objects the cluster answered to a query by that
// name: the cluster's filter decides what it answers, and it may answer more
// than was asked for (or other names altogether), but the object acted on
// must carry the name the configuration gives. One rule for every such
// lookup: the job of a job run and of a restore, and the policy and the
// storage domain of a job. And the error of a lookup that found nothing,
// which says what was not found; and a delete that finds its object gone.
#ifndef TRELVANE_TRELVANE_LOOKUP_H_
#define TRELVANE_TRELVANE_LOOKUP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apihelper/error.h"
#include "tfplugin/resource.h"

namespace trelvane {

// The index of the first of `names` that equals `wanted`; failing that, of
// the first that equals it when letter case is ignored (ASCII letters; a
// cluster may match names that way); none when neither exists or `wanted` is
// empty (an empty name names nothing).
std::optional<size_t> MatchName(const std::vector<std::string_view>& names,
                                std::string_view wanted);

// The first object of `answer` that MatchName picks by the name `name_of`
// reads from it, or nullptr. Logs a line when the object picked carries the
// name in another letter case, so that the log shows which one was taken.
template <class T, class NameOf>
const T* FindByName(const std::vector<T>& answer, std::string_view wanted, NameOf name_of);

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

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_LOOKUP_H_
