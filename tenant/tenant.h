// Controller of tenants and what is assigned to them.
#ifndef TRELVANE_TENANT_TENANT_H_
#define TRELVANE_TENANT_TENANT_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace tenant {

class TENANT {
 public:
  virtual ~TENANT() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "tenant/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<TENANT> NewTENANT(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace tenant

#endif  // TRELVANE_TENANT_TENANT_H_
