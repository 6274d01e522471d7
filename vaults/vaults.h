// Controller of external targets (vaults).
#ifndef TRELVANE_VAULTS_VAULTS_H_
#define TRELVANE_VAULTS_VAULTS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace vaults {

class VAULTS {
 public:
  virtual ~VAULTS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "vaults/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<VAULTS> NewVAULTS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace vaults

#endif  // TRELVANE_VAULTS_VAULTS_H_
