// Controller of groups of principals.
#ifndef TRELVANE_GROUPS_GROUPS_H_
#define TRELVANE_GROUPS_GROUPS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace groups {

class GROUPS {
 public:
  virtual ~GROUPS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "groups/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<GROUPS> NewGROUPS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace groups

#endif  // TRELVANE_GROUPS_GROUPS_H_
