// Controller of bonds, host entries and network interfaces.
#ifndef TRELVANE_NETWORK_NETWORK_H_
#define TRELVANE_NETWORK_NETWORK_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace network {

class NETWORK {
 public:
  virtual ~NETWORK() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "network/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<NETWORK> NewNETWORK(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace network

#endif  // TRELVANE_NETWORK_NETWORK_H_
