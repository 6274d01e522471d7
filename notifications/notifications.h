// Controller of the session user's notifications.
#ifndef TRELVANE_NOTIFICATIONS_NOTIFICATIONS_H_
#define TRELVANE_NOTIFICATIONS_NOTIFICATIONS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace notifications {

class NOTIFICATIONS {
 public:
  virtual ~NOTIFICATIONS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "notifications/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<NOTIFICATIONS> NewNOTIFICATIONS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace notifications

#endif  // TRELVANE_NOTIFICATIONS_NOTIFICATIONS_H_
