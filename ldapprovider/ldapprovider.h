// Controller of LDAP providers.
#ifndef TRELVANE_LDAPPROVIDER_LDAPPROVIDER_H_
#define TRELVANE_LDAPPROVIDER_LDAPPROVIDER_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace ldapprovider {

class LDAPPROVIDER {
 public:
  virtual ~LDAPPROVIDER() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "ldapprovider/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<LDAPPROVIDER> NewLDAPPROVIDER(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace ldapprovider

#endif  // TRELVANE_LDAPPROVIDER_LDAPPROVIDER_H_
