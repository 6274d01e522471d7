// Pieces every resource callback shares: the opening step that builds an
// authorized management API client from the provider's Config, logging of an
// underlying error text with secrets masked, and the poll loop that waits for
// work the cluster finishes later.
#ifndef TRELVANE_TRELVANE_CALLBACK_H_
#define TRELVANE_TRELVANE_CALLBACK_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apihelper/error.h"
#include "managementsdk/managementsdk.h"
#include "tfplugin/resource.h"
#include "trelvane/provider.h"

namespace trelvane {

using Client = std::unique_ptr<managementsdk::TRELVANEMANAGEMENTSDK>;

// The error every callback returns when no client could be built.
inline constexpr char kAuthFailed[] = "Failed to authenticate with Trelvane";

// The provider's Config inside a callback's meta value. A meta value that
// holds no Config (a provider that was never configured) reads as an empty
// Config, whose empty address then fails the client's URL check.
Config ConfigFromMeta(const tfplugin::Meta& meta);

// How the opening step logs.
struct PrologueOptions {
  // Write "[INFO] Authenticate with Trelvane cluster" before anything else.
  bool announce = false;
  // Log a failure as "[ERROR] <text>" instead of the bare text.
  bool tag_failure = false;
};

// Builds a client for the Config in `meta` with NewTrelvaneSdkClient(vip,
// user, password, domain), which requests a token at once. On failure logs
// the failure's text as one line (the cluster password masked, should the
// answer echo it) and returns the kAuthFailed error, whose detail says why
// (DescribeCause, masked the same way); nothing else is done.
std::expected<Client, tfplugin::CallbackError> AuthenticatedClient(const tfplugin::Meta& meta,
                                                                   PrologueOptions options = {});

// Writes an underlying error text as one untagged log line, each non-empty
// secret in it replaced by "********", as written and as it reads inside a
// JSON string: an answer body that echoes a request must not carry a
// password or a certificate into the log. Line breaks become blanks, and a
// text longer than kMaxLoggedErrorBytes is cut there (with the full length
// noted), so a hostile answer cannot flood the host's log.
inline constexpr size_t kMaxLoggedErrorBytes = 8192;
void LogErrorText(std::string_view text, const std::vector<std::string>& secrets = {});

// How a resource callback logs the text of an error a call returned: as
// LogErrorText does, with every secret the callback holds masked (the cluster
// password of the Config in `meta`, the value of every sensitive attribute of
// `d`, and the access tokens of the clients AuthenticatedClient built last on
// this thread); with `tagged`, as "[ERROR] <text>".
void LogCallbackError(std::string_view text, const tfplugin::ResourceData& d,
                      const tfplugin::Meta& meta, bool tagged = false);

// The underlying error text as a diagnostic's detail: every secret the
// callback holds masked (as LogCallbackError masks them), on one line, and
// cut to kMaxDetailBytes, so that the host shows the cause without TF_LOG.
inline constexpr size_t kMaxDetailBytes = 1024;
std::string ErrorDetail(std::string_view text, const tfplugin::ResourceData& d,
                        const tfplugin::Meta& meta);

// The error a callback returns after a call failed with `error`: logs the
// error's text as LogCallbackError does and returns `summary` with the
// readable cause (DescribeCause for the cluster of `meta`, through
// ErrorDetail) as its detail, so that every error shows the same kind of
// sentence whichever call failed.
tfplugin::CallbackError FailedCall(std::string summary, const apihelper::Error& error,
                                   const tfplugin::ResourceData& d, const tfplugin::Meta& meta,
                                   bool tagged = false);

// A request that the cluster accepted although its answer could not be read
// (`error`, marked accepted: the answer did not decode, or its transfer
// failed after the status line) may have taken effect: a create may have
// created its object, so it goes on as for an accepted answer that names no
// identifier, and a start or a cancel as for one that was read. This logs
// the error's text as LogCallbackError does (with `tagged`, as "[ERROR]
// <text>"), then `warning` (a "[WARN]" line saying what the callback does
// instead), and returns the cause as an error's detail words it after "The
// cluster accepted ... but": "its answer could not be read
// (<DescribeCause>)".
std::string AcceptedButUnreadable(const apihelper::Error& error, std::string_view warning,
                                  const tfplugin::ResourceData& d, const tfplugin::Meta& meta,
                                  bool tagged = false);

// How a poll loop ended.
enum class PollEnd {
  kDone,         // the check reported the work finished (or failed: the check decides)
  kBudgetSpent,  // the budget ran out
  kStopped,      // the host requested Stop during a sleep
};

struct PollSpec {
  // Seconds the loop may sleep in all; at most 0 sends no check at all.
  int64_t budget_seconds = 0;
  // Sleep after every check that does not end the wait; the same amount is
  // then taken from the budget.
  std::chrono::seconds interval{30};
};

// The budget of an operation_timeout given in minutes (overflow-safe).
int64_t BudgetSeconds(int64_t timeout_minutes);

// Runs `check` at once and then after every interval while the budget is
// above 0, until `check` returns true. Sleeps through tfplugin::GetClock();
// a sleep that reports Stop ends the loop (kStopped). A check that fails to
// ask the cluster should return false (not done yet).
PollEnd PollUntil(const PollSpec& spec, const std::function<bool()>& check);

// A wait that gave up (kBudgetSpent or kStopped) still ends the callback in
// success, with the identifier stored, so that the next apply does not start
// the work twice. This adds the warning that says so to `result`, and logs
// one "[WARN]" line: `what` was waited for ("the protection job run of
// \"nightly\" to finish"), for how long (the budget in minutes, or until
// Terraform interrupted it), and that it may still be going on and may yet
// fail on the cluster. `state`, when given, is a sentence on what was seen
// last ("The cluster has not formed yet."), which the detail carries; with
// `destroying` the detail says that the resource leaves the state all the
// same. Does nothing for kDone.
void WarnWaitGaveUp(tfplugin::CallbackResult& result, PollEnd end, std::string_view what,
                    int64_t budget_seconds, std::string_view state = {}, bool destroying = false);

// A refresh whose query failed keeps the state (forgetting the object would
// make the next apply create it a second time), and says so: returns success
// with a warning that `what` (`protection job "nightly"`) could not be
// checked, why (`cause`, masked as ErrorDetail masks), and that the state was
// kept; logs one "[WARN]" line.
tfplugin::CallbackResult RefreshNotChecked(std::string_view what, std::string_view cause,
                                           const tfplugin::ResourceData& d,
                                           const tfplugin::Meta& meta);
// The same for a query that failed with `error` (the cause is DescribeCause).
tfplugin::CallbackResult RefreshNotChecked(std::string_view what, const apihelper::Error& error,
                                           const tfplugin::ResourceData& d,
                                           const tfplugin::Meta& meta);

// The read that closes a create, when the cluster does not list the object
// it has just accepted (`what`, as `VMware protection source "vc01"`, under
// the identifier `id`): the object is kept in the state, since forgetting it
// would make the next apply create it a second time, which the cluster would
// refuse as a duplicate or carry out twice. Returns success with a warning
// that says so, and that the next refresh checks again; logs one "[WARN]"
// line.
tfplugin::CallbackResult CreatedButNotListed(std::string_view what, std::string_view id);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_CALLBACK_H_
