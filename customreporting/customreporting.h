// Controller of the reporting database.
#ifndef TRELVANE_CUSTOMREPORTING_CUSTOMREPORTING_H_
#define TRELVANE_CUSTOMREPORTING_CUSTOMREPORTING_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace customreporting {

class CUSTOMREPORTING {
 public:
  virtual ~CUSTOMREPORTING() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "customreporting/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<CUSTOMREPORTING> NewCUSTOMREPORTING(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace customreporting

#endif  // TRELVANE_CUSTOMREPORTING_CUSTOMREPORTING_H_
