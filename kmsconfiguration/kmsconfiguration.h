// Controller of key management server settings.
#ifndef TRELVANE_KMSCONFIGURATION_KMSCONFIGURATION_H_
#define TRELVANE_KMSCONFIGURATION_KMSCONFIGURATION_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace kmsconfiguration {

class KMSCONFIGURATION {
 public:
  virtual ~KMSCONFIGURATION() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "kmsconfiguration/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<KMSCONFIGURATION> NewKMSCONFIGURATION(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace kmsconfiguration

#endif  // TRELVANE_KMSCONFIGURATION_KMSCONFIGURATION_H_
