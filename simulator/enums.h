// The enumerations the simulated cluster checks in requests, as the wire
// strings it accepts; anything else is refused by the caller with a 400.
#ifndef SIMULATOR_ENUMS_H_
#define SIMULATOR_ENUMS_H_

#include <string_view>

namespace simulator {

// The wire strings the cluster accepts for the enumerations it checks.
bool IsEnvironment(std::string_view s);            // the full list of 30
bool IsSourceListEnvironment(std::string_view s);  // the 11 of source listings
bool IsVmwareType(std::string_view s);
bool IsExcludeType(std::string_view s);
bool IsRunType(std::string_view s);
bool IsPriority(std::string_view s);
bool IsQosType(std::string_view s);

}  // namespace simulator

#endif  // SIMULATOR_ENUMS_H_
