// Controller of tenant proxy images.
#ifndef TRELVANE_TENANTS_TENANTS_H_
#define TRELVANE_TENANTS_TENANTS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace tenants {

class TENANTS {
 public:
  virtual ~TENANTS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "tenants/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<TENANTS> NewTENANTS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace tenants

#endif  // TRELVANE_TENANTS_TENANTS_H_
