/*
 * Turns the groups operation list into a working controller: each listed operation becomes an
 * override that passes the shared configuration, with its verb and path, to CallRaw.
 */
#include "groups/groups.h"

#include <utility>

namespace groups {

struct GROUPS_IMPL final : GROUPS {
  explicit GROUPS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "groups/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<GROUPS> NewGROUPS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<GROUPS_IMPL>(std::move(config));
}

}  // namespace groups
