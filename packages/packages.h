// Controller of software packages.
#ifndef TRELVANE_PACKAGES_PACKAGES_H_
#define TRELVANE_PACKAGES_PACKAGES_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace packages {

class PACKAGES {
 public:
  virtual ~PACKAGES() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "packages/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PACKAGES> NewPACKAGES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace packages

#endif  // TRELVANE_PACKAGES_PACKAGES_H_
