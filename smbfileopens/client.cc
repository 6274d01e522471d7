/*
 * Implements the SMBFILEOPENS interface over a shared configuration and hands it out through a
 * factory.
 */
#include "smbfileopens/smbfileopens.h"

#include <utility>

namespace smbfileopens {

struct SMBFILEOPENS_IMPL final : SMBFILEOPENS {
  explicit SMBFILEOPENS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// The header expands this same list to declare the operations, so both sides follow one .def.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "smbfileopens/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<SMBFILEOPENS> NewSMBFILEOPENS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<SMBFILEOPENS_IMPL>(std::move(config));
}

}  // namespace smbfileopens
