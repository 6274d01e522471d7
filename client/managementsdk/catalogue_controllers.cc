// The _IMPL records and New constructors of the controllers of kind
// CATALOGUE: each holds the configuration it shares with its client and runs
// every line through CallRaw.
#include "managementsdk/catalogue_controllers.h"

#include <utility>

#define TRELVANE_CATALOGUE_BEGIN(KIND, DIR, IFACE, ACCESSOR) TRELVANE_IMPL_BEGIN_##KIND(DIR, IFACE)
#define TRELVANE_CATALOGUE_LINE(KIND, DIR, IFACE, ACCESSOR, NAME, METHOD, PATH) \
  TRELVANE_IMPL_LINE_##KIND(NAME, METHOD, PATH)
#define TRELVANE_CATALOGUE_END(KIND, DIR, IFACE, ACCESSOR) TRELVANE_IMPL_END_##KIND(DIR, IFACE)

#define TRELVANE_IMPL_BEGIN_TYPED(DIR, IFACE)
#define TRELVANE_IMPL_LINE_TYPED(NAME, METHOD, PATH)
#define TRELVANE_IMPL_END_TYPED(DIR, IFACE)

#define TRELVANE_IMPL_BEGIN_CATALOGUE(DIR, IFACE)              \
  namespace DIR {                                              \
  struct IFACE##_IMPL final : ::operation::Controller<IFACE> { \
    using Controller::Controller;
#define TRELVANE_IMPL_LINE_CATALOGUE(NAME, METHOD, PATH) \
  TRELVANE_DEFINE_OPERATION(NAME, METHOD, PATH)
#define TRELVANE_IMPL_END_CATALOGUE(DIR, IFACE) \
  }                                             \
  ;                                             \
  TRELVANE_DEFINE_NEW_CONTROLLER(IFACE)         \
  }

#include "managementsdk/catalogue_lines.def"
