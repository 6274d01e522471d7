// Controller of antivirus service groups and infected files.
#ifndef TRELVANE_ANTIVIRUSSERVICEGROUP_ANTIVIRUSSERVICEGROUP_H_
#define TRELVANE_ANTIVIRUSSERVICEGROUP_ANTIVIRUSSERVICEGROUP_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace antivirusservicegroup {

class ANTIVIRUSSERVICEGROUP {
 public:
  virtual ~ANTIVIRUSSERVICEGROUP() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "antivirusservicegroup/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<ANTIVIRUSSERVICEGROUP> NewANTIVIRUSSERVICEGROUP(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace antivirusservicegroup

#endif  // TRELVANE_ANTIVIRUSSERVICEGROUP_ANTIVIRUSSERVICEGROUP_H_
