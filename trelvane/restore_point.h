// Choosing what a VM restore restores: named virtual machines, each from its
// first listed snapshot or from its snapshots of a given minute, or, when no
// machine is named, the whole latest successful run of the job or its
// successful run of that minute.
#ifndef TRELVANE_TRELVANE_RESTORE_POINT_H_
#define TRELVANE_TRELVANE_RESTORE_POINT_H_

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apihelper/error.h"
#include "managementsdk/managementsdk.h"
#include "models/restore_task.h"
#include "tfplugin/resource.h"

namespace trelvane {

// Turns the error a call returned into the error the selection fails with:
// logs its text (as "[ERROR] <text>" when `tagged`) and returns `summary`
// with the cause as its detail, secrets masked.
using FailedCallFn = std::function<tfplugin::CallbackError(
    std::string summary, const apihelper::Error& error, bool tagged)>;

// What to restore from the job `job_id` (`job_name` names it in one
// message): the objects for the recover request, in the order found.
//
// With `vm_names`, each name is searched for in the job's snapshots and only
// results of exactly that name count: without `backup_timestamp` the first
// version of the first such result; with it, from every such result the
// first version that started in that minute. Without names, the runs of the
// job (newest first, runs with errors left out) give the first successful
// one, or the first successful one that started in that minute.
//
// The timestamp is read only once a candidate is reached, so a malformed one
// goes unnoticed while nothing carries the name. Candidates that lack a
// member this reads are skipped. On failure returns the error for the user:
// after a failed call the one `failed_call` makes of it, else the sentence
// with a detail that says what was not found; objects found before it are
// dropped.
std::expected<std::vector<models::RestoreObjectDetails>, tfplugin::CallbackError>
selectRestoreObjects(managementsdk::TRELVANEMANAGEMENTSDK& client, int64_t job_id,
                     std::string_view job_name, const std::vector<std::string>& vm_names,
                     std::string_view backup_timestamp, const FailedCallFn& failed_call);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESTORE_POINT_H_
