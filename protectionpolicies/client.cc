/*
 * Creates protection policies controllers; the concrete struct holds a share of the configuration
 * and adds no operation to the interface.
 */
#include "protectionpolicies/protectionpolicies.h"

#include <utility>

namespace protectionpolicies {

struct PROTECTIONPOLICIES_IMPL final : PROTECTIONPOLICIES {
  explicit PROTECTIONPOLICIES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONPOLICIES> NewPROTECTIONPOLICIES(std::shared_ptr<configuration::CONFIGURATION> config) {
  // Moving the pointer passes the reference on without another count update.
  return std::make_shared<PROTECTIONPOLICIES_IMPL>(std::move(config));
}

}  // namespace protectionpolicies
