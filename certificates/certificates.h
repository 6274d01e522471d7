// Controller of the web server certificate.
#ifndef TRELVANE_CERTIFICATES_CERTIFICATES_H_
#define TRELVANE_CERTIFICATES_CERTIFICATES_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace certificates {

class CERTIFICATES {
 public:
  virtual ~CERTIFICATES() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "certificates/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<CERTIFICATES> NewCERTIFICATES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace certificates

#endif  // TRELVANE_CERTIFICATES_CERTIFICATES_H_
