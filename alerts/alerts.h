// Controller of alerts, alert types and notification rules.
#ifndef TRELVANE_ALERTS_ALERTS_H_
#define TRELVANE_ALERTS_ALERTS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace alerts {

class ALERTS {
 public:
  virtual ~ALERTS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "alerts/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<ALERTS> NewALERTS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace alerts

#endif  // TRELVANE_ALERTS_ALERTS_H_
