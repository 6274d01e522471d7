/*
 * Supplies the concrete controller for key management server settings, generating its methods from
 * the operation list.
 */
#include "kmsconfiguration/kmsconfiguration.h"

#include <utility>

namespace kmsconfiguration {

struct KMSCONFIGURATION_IMPL final : KMSCONFIGURATION {
  explicit KMSCONFIGURATION_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "kmsconfiguration/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

// Callers see only the interface; the record behind it keeps the configuration alive as long as
// the controller.
std::shared_ptr<KMSCONFIGURATION> NewKMSCONFIGURATION(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<KMSCONFIGURATION_IMPL>(std::move(config));
}

}  // namespace kmsconfiguration
