// Controller of users, principals and their sources.
#ifndef TRELVANE_PRINCIPALS_PRINCIPALS_H_
#define TRELVANE_PRINCIPALS_PRINCIPALS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace principals {

class PRINCIPALS {
 public:
  virtual ~PRINCIPALS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "principals/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PRINCIPALS> NewPRINCIPALS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace principals

#endif  // TRELVANE_PRINCIPALS_PRINCIPALS_H_
