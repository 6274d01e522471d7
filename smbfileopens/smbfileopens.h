// Controller of open SMB files.
#ifndef TRELVANE_SMBFILEOPENS_SMBFILEOPENS_H_
#define TRELVANE_SMBFILEOPENS_SMBFILEOPENS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace smbfileopens {

class SMBFILEOPENS {
 public:
  virtual ~SMBFILEOPENS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "smbfileopens/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<SMBFILEOPENS> NewSMBFILEOPENS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace smbfileopens

#endif  // TRELVANE_SMBFILEOPENS_SMBFILEOPENS_H_
