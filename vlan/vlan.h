// Controller of VLANs.
#ifndef TRELVANE_VLAN_VLAN_H_
#define TRELVANE_VLAN_VLAN_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace vlan {

class VLAN {
 public:
  virtual ~VLAN() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "vlan/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<VLAN> NewVLAN(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace vlan

#endif  // TRELVANE_VLAN_VLAN_H_
