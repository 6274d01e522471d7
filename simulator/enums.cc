/*
 * Tells whether a string belongs to one of several fixed sets of names, by linear search through
 * constant tables. Matching is exact, so another case, a stray blank or an empty string gives
 * false. Nothing here changes at run time, and the checks can be called in any order. One table
 * serves two checks, one of which reads only its front part, so the order of that table matters.
 */
#include "simulator/enums.h"

#include <algorithm>
#include <array>

namespace simulator {

namespace {

// N is deduced from the table, so one template serves tables of every length.
template <size_t N>
bool In(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The stated size must equal the number of names. One name too many does not compile; one too few
// leaves an empty entry at the end, and the check would then accept an empty string.
constexpr std::array<std::string_view, 30> kEnvironments = {
    "kVMware",        "kHyperV",      "kSQL",       "kView",       "kPuppeteer",   "kPhysical",
    "kPure",          "kAzure",       "kNetapp",    "kAgent",      "kGenericNas",  "kAcropolis",
    "kPhysicalFiles", "kIsilon",      "kGPFS",      "kKVM",        "kAWS",         "kExchange",
    "kHyperVVSS",     "kOracle",      "kGCP",       "kFlashBlade", "kAWSNative",   "kVCD",
    "kO365",          "kO365Outlook", "kHyperFlex", "kGCPNative",  "kAzureNative", "kKubernetes"};

// A subset of the table above: "kAWS" is an environment but is not accepted here.
constexpr std::array<std::string_view, 11> kSourceListEnvironments = {
    "kVMware", "kSQL",        "kView",   "kPuppeteer", "kPhysical", "kPure",
    "kNetapp", "kGenericNas", "kHyperV", "kAcropolis", "kAzure"};

// The first 16 entries, up to "kTag", also form the exclusion list. A name inserted among them
// pushes "kTag" out of that list, so a type that cannot be excluded belongs after it.
constexpr std::array<std::string_view, 23> kVmwareTypes = {"kVCenter",
                                                           "kFolder",
                                                           "kDatacenter",
                                                           "kComputeResource",
                                                           "kClusterComputeResource",
                                                           "kResourcePool",
                                                           "kDatastore",
                                                           "kHostSystem",
                                                           "kVirtualMachine",
                                                           "kVirtualApp",
                                                           "kStandaloneHost",
                                                           "kStoragePod",
                                                           "kNetwork",
                                                           "kDistributedVirtualPortgroup",
                                                           "kTagCategory",
                                                           "kTag",
                                                           "kOpaqueNetwork",
                                                           "kVCloudDirector",
                                                           "kOrganization",
                                                           "kVirtualDatacenter",
                                                           "kCatalog",
                                                           "kOrgMetadata",
                                                           "kStoragePolicy"};

constexpr std::array<std::string_view, 4> kRunTypes = {"kRegular", "kFull", "kLog", "kSystem"};
constexpr std::array<std::string_view, 3> kPriorities = {"kLow", "kMedium", "kHigh"};
constexpr std::array<std::string_view, 2> kQosTypes = {"kBackupHDD", "kBackupSSD"};

}  // namespace

bool IsEnvironment(std::string_view s) { return In(kEnvironments, s); }
bool IsSourceListEnvironment(std::string_view s) { return In(kSourceListEnvironments, s); }
bool IsVmwareType(std::string_view s) { return In(kVmwareTypes, s); }
// The exclusion list is the first 16 entity types.
bool IsExcludeType(std::string_view s) {
  // Points at index 16, "kOpaqueNetwork", one past the last excluded type. "kTag" at index 15 is
  // accepted, while "kOpaqueNetwork" is refused here though IsVmwareType accepts it.
  auto end = kVmwareTypes.begin() + 16;
  // A failed search returns the end it was given, so the result is compared with this shortened
  // end and not with the table's own.
  return std::find(kVmwareTypes.begin(), end, s) != end;
}
bool IsRunType(std::string_view s) { return In(kRunTypes, s); }
bool IsPriority(std::string_view s) { return In(kPriorities, s); }
bool IsQosType(std::string_view s) { return In(kQosTypes, s); }

}  // namespace simulator
