/*
 * Implements the notifications controller over a shared configuration, with methods generated from
 * the operation list.
 */
#include "notifications/notifications.h"

#include <utility>

namespace notifications {

struct NOTIFICATIONS_IMPL final : NOTIFICATIONS {
  // Taken by value and moved, so a reference the caller gives up is passed on without another
  // count update.
  explicit NOTIFICATIONS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "notifications/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<NOTIFICATIONS> NewNOTIFICATIONS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<NOTIFICATIONS_IMPL>(std::move(config));
}

}  // namespace notifications
