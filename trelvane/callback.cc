#include "trelvane/callback.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "absl/strings/str_cat.h"
#include "apihelper/mask.h"
#include "tfplugin/clock.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/cause.h"

namespace trelvane {

Config ConfigFromMeta(const tfplugin::Meta& meta) {
  // Given a pointer, any_cast returns null on an empty or differently typed value instead of
  // throwing, so both cases fall through to the empty Config.
  if (const Config* c = std::any_cast<Config>(&meta)) return *c;
  return Config{};
}

namespace {

// `text` with its secrets masked, whole or, when it is long, a prefix whose
// first `keep` bytes are all that can still be shown. A secret in a text
// takes at most kMaxFormBytes bytes for each of its own; one that crosses the
// end of the prefix lies in its last `reach` bytes, beyond what is kept once
// the masked prefix is still that long (masks may shorten it: then a longer
// prefix is masked).
constexpr size_t kMaxFormBytes = 8;
std::string MaskedPrefix(std::string_view text, const std::vector<std::string>& secrets,
                         size_t keep) {
  size_t longest = 0;
  for (const std::string& s : secrets) longest = std::max(longest, s.size());
  const size_t reach = kMaxFormBytes * longest + 1;
  for (size_t prefix = keep + 2 * reach; prefix < text.size(); prefix *= 2) {
    std::string masked = apihelper::MaskSecrets(text.substr(0, prefix), secrets);
    if (masked.size() >= keep + reach) return masked.substr(0, keep + 1);
  }
  return apihelper::MaskSecrets(text, secrets);
}

// `text` with its secrets masked, on one line, and at most `max_bytes` long
// (with the full length noted). An answer body from the cluster may hold line
// breaks or terminal control sequences, C1 controls among them (which become
// blanks), or be megabytes long. Masking runs first, so a secret cannot
// survive half cut off at the end; it runs over no more of a long text than
// the line can show. A C1 control, two bytes, becomes one blank, so a line
// may take half the bytes of its text: twice as much of it is masked, so
// that a text cut short is still longer than the line and noted as cut.
std::string MaskedLine(std::string_view text, const std::vector<std::string>& secrets,
                       size_t max_bytes) {
  std::string line = tfplugin::OneLine(MaskedPrefix(text, secrets, 2 * max_bytes + 1));
  if (line.size() > max_bytes) {
    size_t cut = max_bytes;
    // Do not split a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
    absl::StrAppend(&line, " ... (", text.size(), " bytes in all)");
  }
  return line;
}

}  // namespace

void LogErrorText(std::string_view text, const std::vector<std::string>& secrets) {
  tfplugin::LogLine(MaskedLine(text, secrets, kMaxLoggedErrorBytes));
}

namespace {

// The access tokens of the clients this thread built last. A callback runs on
// one thread, so they are the tokens its requests carried: an answer that
// echoes a request's Authorization header must not carry one into the log.
constexpr size_t kRecentTokens = 4;
// Oldest first. Being per thread, the list needs no lock; a token stays until four newer ones have
// pushed it out, even across callbacks.
thread_local std::vector<std::string> recent_tokens;

void RememberToken(managementsdk::TRELVANEMANAGEMENTSDK& client) {
  std::shared_ptr<const models::AccessToken> token = client.Configuration()->AccessToken();
  // Without a usable token nothing is stored, since an empty entry could push out a real one and
  // would mask nothing.
  if (token == nullptr || !token->AccessToken || token->AccessToken->empty()) return;
  if (recent_tokens.size() == kRecentTokens) recent_tokens.erase(recent_tokens.begin());
  recent_tokens.push_back(*token->AccessToken);
}

// Every secret a callback holds: its sensitive attributes, the cluster
// password and the tokens its clients carried.
std::vector<std::string> CallbackSecrets(const tfplugin::ResourceData& d,
                                         const tfplugin::Meta& meta) {
  std::vector<std::string> secrets = d.SensitiveValues();
  secrets.push_back(ConfigFromMeta(meta).clusterPassword);
  secrets.insert(secrets.end(), recent_tokens.begin(), recent_tokens.end());
  return secrets;
}

}  // namespace

void LogCallbackError(std::string_view text, const tfplugin::ResourceData& d,
                      const tfplugin::Meta& meta, bool tagged) {
  std::vector<std::string> secrets = CallbackSecrets(d, meta);
  if (tagged) {
    // The tag is added before the cut, so it uses 8 of the kMaxLoggedErrorBytes.
    LogErrorText(absl::StrCat("[ERROR] ", tfplugin::Sv(text)), secrets);
  } else {
    LogErrorText(text, secrets);
  }
}

std::string ErrorDetail(std::string_view text, const tfplugin::ResourceData& d,
                        const tfplugin::Meta& meta) {
  return MaskedLine(text, CallbackSecrets(d, meta), kMaxDetailBytes);
}

tfplugin::CallbackError FailedCall(std::string summary, const apihelper::Error& error,
                                   const tfplugin::ResourceData& d, const tfplugin::Meta& meta,
                                   bool tagged) {
  LogCallbackError(error.text(), d, meta, tagged);
  return tfplugin::CallbackError{
      std::move(summary),
      ErrorDetail(DescribeCause(error, ConfigFromMeta(meta).clusterVip), d, meta)};
}

std::string AcceptedButUnreadable(const apihelper::Error& error, std::string_view warning,
                                  const tfplugin::ResourceData& d, const tfplugin::Meta& meta,
                                  bool tagged) {
  LogCallbackError(error.text(), d, meta, tagged);
  tfplugin::LogLine(warning);
  return absl::StrCat("its answer could not be read (",
                      DescribeCause(error, ConfigFromMeta(meta).clusterVip), ")");
}

tfplugin::CallbackResult RefreshNotChecked(std::string_view what, std::string_view cause,
                                           const tfplugin::ResourceData& d,
                                           const tfplugin::Meta& meta) {
  tfplugin::LogLine(absl::StrCat("[WARN] Could not check ", tfplugin::Sv(what),
                                 "; the state was kept as it was"));
  return tfplugin::Ok().Warn(
      absl::StrCat("Could not check ", tfplugin::Sv(what)),
      absl::StrCat("The refresh could not check whether ", tfplugin::Sv(what),
                   " still exists: ", ErrorDetail(cause, d, meta),
                   ". The state was kept as it was; the next refresh checks again."));
}

tfplugin::CallbackResult RefreshNotChecked(std::string_view what, const apihelper::Error& error,
                                           const tfplugin::ResourceData& d,
                                           const tfplugin::Meta& meta) {
  return RefreshNotChecked(what, DescribeCause(error, ConfigFromMeta(meta).clusterVip), d, meta);
}

tfplugin::CallbackResult CreatedButNotListed(std::string_view what, std::string_view id) {
  tfplugin::LogLine(absl::StrCat("[WARN] The cluster does not list ", tfplugin::Sv(what),
                                 " yet, which it has just accepted; the resource is kept"));
  return tfplugin::Ok().Warn(
      absl::StrCat("The cluster does not list ", tfplugin::Sv(what), " yet"),
      absl::StrCat("The cluster accepted ", tfplugin::Sv(what), " as ", tfplugin::Sv(id),
                   ", but its listing right afterwards does not show it. The resource is stored, "
                   "so that the next apply does not create it a second time; the next refresh "
                   "checks again and removes it from the state if the cluster still does not "
                   "list it."));
}

std::expected<Client, tfplugin::CallbackError> AuthenticatedClient(const tfplugin::Meta& meta,
                                                                   PrologueOptions options) {
  if (options.announce) tfplugin::LogLine("[INFO] Authenticate with Trelvane cluster");
  Config config = ConfigFromMeta(meta);
  // Kept apart because the call below moves the strings out of config, while the failure path
  // still needs the password for masking. The address is read again from meta for the same reason.
  const std::string password = config.clusterPassword;
  apihelper::Result<Client> client = managementsdk::NewTrelvaneSdkClient(
      std::move(config.clusterVip), std::move(config.clusterUsername),
      std::move(config.clusterPassword), std::move(config.clusterDomain));
  if (!client) {
    const std::string& text = client.error().text();
    if (options.tag_failure) {
      LogErrorText(absl::StrCat("[ERROR] ", text), {password});
    } else {
      LogErrorText(text, {password});
    }
    const std::string vip = ConfigFromMeta(meta).clusterVip;
    return std::unexpected(tfplugin::CallbackError{
        kAuthFailed, MaskedLine(DescribeCause(client.error(), vip), {password}, kMaxDetailBytes)});
  }
  // Must come before the return, which moves the client away and leaves this pointer null.
  RememberToken(**client);
  return std::move(*client);
}

int64_t BudgetSeconds(int64_t timeout_minutes) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 60;
  // kMax is INT64_MAX / 60 rounded down, 153722867280912930. Larger timeouts give kMax * 60, the
  // longest span of whole minutes that fits, since multiplying them would overflow.
  if (timeout_minutes > kMax) return kMax * 60;
  if (timeout_minutes < 0) return 0;
  return timeout_minutes * 60;
}

PollEnd PollUntil(const PollSpec& spec, const std::function<bool()>& check) {
  // A zero interval would never use up the budget.
  const int64_t step = spec.interval.count() > 0 ? spec.interval.count() : 1;
  // Only sleeps are charged, not the time a check takes. With 45 seconds and a 30 second interval,
  // checks run with 45 and 15 left, and the last sleep takes the budget to -15, so no check
  // follows the final sleep.
  for (int64_t budget = spec.budget_seconds; budget > 0; budget -= step) {
    if (check()) return PollEnd::kDone;
    // Stop is noticed only here, so a check that reports done wins over a stop already requested.
    if (!tfplugin::GetClock().Sleep(spec.interval)) return PollEnd::kStopped;
  }
  return PollEnd::kBudgetSpent;
}

void WarnWaitGaveUp(tfplugin::CallbackResult& result, PollEnd end, std::string_view what,
                    int64_t budget_seconds, std::string_view state, bool destroying) {
  if (end == PollEnd::kDone) return;
  // kStopped is tested first, so an interrupted wait does not claim to have used its full budget.
  const std::string how_long =
      end == PollEnd::kStopped ? std::string("interrupted by Terraform")
      : budget_seconds <= 0    ? std::string("at once, as operation_timeout allows no wait")
                               : absl::StrCat("after ", budget_seconds / 60,
                                           budget_seconds / 60 == 1 ? " minute" : " minutes");
  tfplugin::LogLine(absl::StrCat("[WARN] Stopped waiting for ", tfplugin::Sv(what), " (", how_long,
                                 "); it may still be going on"));
  result.Warn(
      absl::StrCat("Stopped waiting for ", tfplugin::Sv(what), " (", how_long, ")"),
      absl::StrCat(
          "The provider stopped waiting for ", tfplugin::Sv(what), " ",
          end == PollEnd::kStopped ? std::string("when Terraform interrupted it") : how_long, ". ",
          tfplugin::Sv(state), state.empty() ? "" : " ",
          "The work may still be going on and may yet fail on the cluster. ",
          destroying ? "Terraform removes the resource from its state all the same; "
                       "check on the cluster that it is gone."
                     : "The resource is stored with its identifier, so that the next "
                       "apply does not start it again; check its outcome on the "
                       "cluster."));
}

}  // namespace trelvane
