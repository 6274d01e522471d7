// Controller of privileges.
#ifndef TRELVANE_PRIVILEGES_PRIVILEGES_H_
#define TRELVANE_PRIVILEGES_PRIVILEGES_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace privileges {

class PRIVILEGES {
 public:
  virtual ~PRIVILEGES() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "privileges/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PRIVILEGES> NewPRIVILEGES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace privileges

#endif  // TRELVANE_PRIVILEGES_PRIVILEGES_H_
