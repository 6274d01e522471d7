// Controller of roles.
#ifndef TRELVANE_ROLES_ROLES_H_
#define TRELVANE_ROLES_ROLES_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace roles {

class ROLES {
 public:
  virtual ~ROLES() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "roles/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<ROLES> NewROLES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace roles

#endif  // TRELVANE_ROLES_ROLES_H_
