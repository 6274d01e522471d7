/*
 * Reads the release line from a host's version text and decides from it whether plan warnings are
 * shown.
 */
#include "tfplugin/host.h"

#include <charconv>

namespace tfplugin {
namespace {

// Reads the decimal number at the start of `text`, moving past it.
std::optional<int> TakeNumber(std::string_view& text) {
  // Checked by hand because from_chars would accept a leading minus sign.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A number too large for int ends here as well, as an out-of-range error.
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return n;
}

}  // namespace

std::optional<HostVersion> HostVersion::Parse(std::string_view text) {
  std::optional<int> major = TakeNumber(text);
  if (!major || text.empty() || text.front() != '.') return std::nullopt;
  text.remove_prefix(1);
  std::optional<int> minor = TakeNumber(text);
  if (!minor || (!text.empty() && text.front() != '.' && text.front() != '-')) return std::nullopt;
  return HostVersion{*major, *minor};
}

bool ShowsPlanWarnings(std::optional<HostVersion> host) {
  // Fields compare in order, major first, so 1.0 passes although its minor is below 15.
  return !host || *host >= HostVersion{0, 15};
}

}  // namespace tfplugin
