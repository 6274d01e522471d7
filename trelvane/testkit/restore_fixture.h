// The cluster the restore tests run against: a vCenter whose virtual
// machines a job "Web" protects, runs of that job started at chosen
// instants, and restore tasks. Built into the test-only library
// trelvane_testkit.
#ifndef TRELVANE_TRELVANE_TESTKIT_RESTORE_FIXTURE_H_
#define TRELVANE_TRELVANE_TESTKIT_RESTORE_FIXTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelvane::testkit {

inline constexpr int64_t kWebJobId = 12;
inline constexpr char kWebJob[] = "Web";
// The machines of the vCenter. "web-010" and "xweb-03" hold the names
// "web-01" and "web-03"; two different machines are both named "twin".
inline constexpr int64_t kWeb01 = 1001, kWeb02 = 1002, kWeb010 = 1003, kXweb03 = 1004,
                         kTwinA = 1005, kTwinB = 1006;

// A run of "Web" with its start and status ("kSuccess", "kFailure",
// "kCanceled", ...); every machine of the job has a snapshot in it.
struct SeedRun {
  int64_t start_usecs;
  std::string status = "kSuccess";
};

// A formed cluster (user "admin" with kPassword) holding the vCenter, the job
// and `runs`, plus `extra`: further top-level members of the seed as JSON
// text without the braces ("" for none), such as
//   "restoreTasks": [{"name": "r1", "status": "kInProgress"}], "settings": {"restoreQueries": 0}
std::string RestoreSeed(const std::vector<SeedRun>& runs, std::string_view extra = "");

}  // namespace trelvane::testkit

#endif  // TRELVANE_TRELVANE_TESTKIT_RESTORE_FIXTURE_H_
