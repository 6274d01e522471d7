/*
 * Backs the alerts interface with a struct whose operations come from the same list, and hands it
 * out through the factory as the interface type.
 */
#include "alerts/alerts.h"

#include <utility>

namespace alerts {

struct ALERTS_IMPL final : ALERTS {
  explicit ALERTS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "alerts/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<ALERTS> NewALERTS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<ALERTS_IMPL>(std::move(config));
}

}  // namespace alerts
