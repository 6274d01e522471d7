// Controller of network interface groups.
#ifndef TRELVANE_INTERFACEGROUP_INTERFACEGROUP_H_
#define TRELVANE_INTERFACEGROUP_INTERFACEGROUP_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace interfacegroup {

class INTERFACEGROUP {
 public:
  virtual ~INTERFACEGROUP() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "interfacegroup/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<INTERFACEGROUP> NewINTERFACEGROUP(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace interfacegroup

#endif  // TRELVANE_INTERFACEGROUP_INTERFACEGROUP_H_
