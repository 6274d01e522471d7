// Controller of the cluster's audit logs.
#ifndef TRELVANE_AUDIT_AUDIT_H_
#define TRELVANE_AUDIT_AUDIT_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace audit {

class AUDIT {
 public:
  virtual ~AUDIT() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "audit/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<AUDIT> NewAUDIT(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace audit

#endif  // TRELVANE_AUDIT_AUDIT_H_
