// The controllers of kind CATALOGUE in managementsdk/controllers.def, made
// from their operations.def lines: per controller the interface (one pure
// virtual method per line), in the controller's own namespace, and its New
// constructor. Their _IMPL records are in catalogue_controllers.cc.
//
//   namespace alerts {
//   class ALERTS {
//    public:
//     virtual ~ALERTS() = default;
//     virtual apihelper::Result<std::string> GetAlertCategories(const operation::RawCall& call)
//     = 0;
//     ...
//   };
//   std::shared_ptr<ALERTS> NewALERTS(std::shared_ptr<configuration::CONFIGURATION> config);
//   }
//
// A line that names an operation twice within a controller fails to compile
// here (the two methods cannot be overloaded).
#ifndef TRELVANE_MANAGEMENTSDK_CATALOGUE_CONTROLLERS_H_
#define TRELVANE_MANAGEMENTSDK_CATALOGUE_CONTROLLERS_H_

#include <memory>
#include <string>

#include "configuration/configuration.h"
#include "operation/controller.h"
#include "operation/lines.h"

// Typed controllers declare their lines themselves: each macro picks by the
// controller's kind.
#define TRELVANE_CATALOGUE_BEGIN(KIND, DIR, IFACE, ACCESSOR) \
  TRELVANE_INTERFACE_BEGIN_##KIND(DIR, IFACE)
#define TRELVANE_CATALOGUE_LINE(KIND, DIR, IFACE, ACCESSOR, NAME, METHOD, PATH) \
  TRELVANE_INTERFACE_LINE_##KIND(NAME, METHOD, PATH)
#define TRELVANE_CATALOGUE_END(KIND, DIR, IFACE, ACCESSOR) TRELVANE_INTERFACE_END_##KIND(DIR, IFACE)

#define TRELVANE_INTERFACE_BEGIN_TYPED(DIR, IFACE)
#define TRELVANE_INTERFACE_LINE_TYPED(NAME, METHOD, PATH)
#define TRELVANE_INTERFACE_END_TYPED(DIR, IFACE)

#define TRELVANE_INTERFACE_BEGIN_CATALOGUE(DIR, IFACE) \
  namespace DIR {                                      \
  class IFACE {                                        \
   public:                                             \
    virtual ~IFACE() = default;
#define TRELVANE_INTERFACE_LINE_CATALOGUE(NAME, METHOD, PATH) \
  TRELVANE_DECLARE_OPERATION(NAME, METHOD, PATH)
#define TRELVANE_INTERFACE_END_CATALOGUE(DIR, IFACE) \
  }                                                  \
  ;                                                  \
  TRELVANE_DECLARE_NEW_CONTROLLER(IFACE)             \
  }

#include "managementsdk/catalogue_lines.def"

#endif  // TRELVANE_MANAGEMENTSDK_CATALOGUE_CONTROLLERS_H_
