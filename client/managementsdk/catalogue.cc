// The catalogue as one constexpr table, held together by the compiler: its
// size, each controller's figure in managementsdk/controllers.def, every
// path, and the names within each controller.
#include "managementsdk/catalogue.h"

#include <array>

#include "managementsdk/managementsdk.h"

namespace managementsdk {
namespace {

constexpr ControllerKind KindNamed(std::string_view kind) {
  return kind == "TYPED" ? ControllerKind::kTyped : ControllerKind::kCatalogue;
}

#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, KIND, LINES) \
  {#DIR, #IFACE, #ACCESSOR, KindNamed(#KIND), LINES},
constexpr ControllerEntry kControllers[] = {
#include "managementsdk/controllers.def"
};
#undef TRELVANE_CONTROLLER

#define TRELVANE_CATALOGUE_BEGIN(KIND, DIR, IFACE, ACCESSOR, LINES)
#define TRELVANE_CATALOGUE_END(KIND, DIR, IFACE, ACCESSOR, LINES)
#define TRELVANE_CATALOGUE_LINE(KIND, DIR, IFACE, ACCESSOR, LINES, NAME, METHOD, PATH) \
  {#IFACE,                                                                             \
   #ACCESSOR,                                                                          \
   #NAME,                                                                              \
   verb::METHOD,                                                                       \
   PATH,                                                                               \
   [](TRELVANEMANAGEMENTSDK& client, const RawCall& call) {                            \
     return client.ACCESSOR()->NAME(call);                                             \
   }},
constexpr CatalogueOperation kCatalogue[] = {
#include "managementsdk/catalogue_lines.def"
};
#undef TRELVANE_CATALOGUE_BEGIN
#undef TRELVANE_CATALOGUE_END
#undef TRELVANE_CATALOGUE_LINE

// Each controller's lines against its figure in the list.
#define TRELVANE_CATALOGUE_BEGIN(KIND, DIR, IFACE, ACCESSOR, LINES) static_assert(LINES == 0
#define TRELVANE_CATALOGUE_LINE(KIND, DIR, IFACE, ACCESSOR, LINES, NAME, METHOD, PATH) +1
#define TRELVANE_CATALOGUE_END(KIND, DIR, IFACE, ACCESSOR, LINES) \
  , #DIR "/operations.def must hold the " #LINES " lines that managementsdk/controllers.def counts for " #IFACE);
#include "managementsdk/catalogue_lines.def"
#undef TRELVANE_CATALOGUE_BEGIN
#undef TRELVANE_CATALOGUE_END
#undef TRELVANE_CATALOGUE_LINE

static_assert(std::size(kControllers) == 41, "the client has 41 controllers");
static_assert(std::size(kCatalogue) == 207, "the catalogue holds 207 operations");

constexpr bool EveryPathIsWellFormed() {
  for (const CatalogueOperation& op : kCatalogue) {
    if (!IsCataloguePath(op.path)) return false;
  }
  return true;
}
static_assert(EveryPathIsWellFormed(), "a catalogue path is malformed (see IsCataloguePath)");

// Within a controller no name comes twice; and one method and path is one
// operation, under one name (two controllers may offer the same one).
constexpr bool NamesAreUnique() {
  for (size_t i = 0; i < std::size(kCatalogue); ++i) {
    for (size_t j = i + 1; j < std::size(kCatalogue); ++j) {
      const CatalogueOperation& a = kCatalogue[i];
      const CatalogueOperation& b = kCatalogue[j];
      if (a.controller == b.controller && a.name == b.name) return false;
      if (a.method == b.method && a.path == b.path && a.name != b.name) return false;
    }
  }
  return true;
}
static_assert(NamesAreUnique(), "a catalogue name or route comes twice");

}  // namespace

std::span<const ControllerEntry> Controllers() { return kControllers; }

std::span<const CatalogueOperation> CatalogueOperations() { return kCatalogue; }

}  // namespace managementsdk
