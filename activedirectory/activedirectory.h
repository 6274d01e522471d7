// Controller of Active Directory domains joined by the cluster.
#ifndef TRELVANE_ACTIVEDIRECTORY_ACTIVEDIRECTORY_H_
#define TRELVANE_ACTIVEDIRECTORY_ACTIVEDIRECTORY_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace activedirectory {

class ACTIVEDIRECTORY {
 public:
  virtual ~ACTIVEDIRECTORY() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "activedirectory/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<ACTIVEDIRECTORY> NewACTIVEDIRECTORY(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace activedirectory

#endif  // TRELVANE_ACTIVEDIRECTORY_ACTIVEDIRECTORY_H_
