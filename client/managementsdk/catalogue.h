// The operation catalogue: the operations the client offers in one untyped
// shape, listed one line each in `<controller>/operations.def`,
//   TRELVANE_OPERATION(GetAlertById, GET, "/public/alerts/{id}")
// where each {name} of the path is a path parameter.
//
// Every catalogue operation takes a RawCall (path parameters, query
// parameters, optional JSON body text) and returns the answer body as JSON
// text; callers decode it with models::DecodeJson when they know its record.
//
// The lines are expanded with the macros of operation/lines.h: in a controller interface
// into pure virtual methods, in its _IMPL record into methods that run the
// common operation shape through CallRaw. A controller of kind CATALOGUE in
// managementsdk/controllers.def gets both from
// managementsdk/catalogue_controllers.h; a typed controller expands its
// operations.def in its own header and client file. Adding an operation is
// therefore one line (and the catalogue's size in catalogue.cc one up).
//
// CatalogueOperations() is every line of every controller as one table, in
// the order of the client's record; the compiler checks its size and every
// path (catalogue.cc).
#ifndef TRELVANE_MANAGEMENTSDK_CATALOGUE_H_
#define TRELVANE_MANAGEMENTSDK_CATALOGUE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apihelper/error.h"
#include "operation/lines.h"
#include "operation/operation.h"
#include "unirest/unirest.h"

namespace managementsdk {

class TRELVANEMANAGEMENTSDK;

// Runs one catalogue operation on `client`, reached through its accessor.
using CatalogueInvoker = apihelper::Result<std::string> (*)(TRELVANEMANAGEMENTSDK& client,
                                                            const ::operation::RawCall& call);

enum class ControllerKind { kTyped, kCatalogue };

// One line of managementsdk/controllers.def.
struct ControllerEntry {
  std::string_view member;     // record member and directory: "alerts"
  std::string_view interface;  // "ALERTS"
  std::string_view accessor;   // "Alerts"
  ControllerKind kind;
  int catalogue_lines;  // lines of its operations.def, counted in the catalogue
};

struct CatalogueOperation {
  std::string_view controller;  // interface: "ALERTS"
  std::string_view accessor;    // "Alerts"
  std::string_view name;        // "GetAlertById"
  unirest::HttpMethod method;
  std::string_view path;  // after the base URI, with {param} placeholders
  CatalogueInvoker invoke;
};

// The controllers in the order of the client's record.
std::span<const ControllerEntry> Controllers();

// The catalogue operations, controller by controller in the order of
// Controllers(), each controller's in the order of its operations.def.
std::span<const CatalogueOperation> CatalogueOperations();

// A typed operation: one a typed controller offers with records, as its
// client sends it.
struct TypedOperation {
  std::string_view controller;  // its interface, "PROTECTIONJOBS"
  std::string_view name;        // "GetProtectionJobs"
  ::operation::Operation operation;
};

// The typed operations of every typed controller (their kTypedOperations),
// controller by controller in the order of Controllers().
std::span<const TypedOperation> TypedOperations();

// True for a path a catalogue line may hold: "/public/" and then segments of
// letters and digits, none empty, where a whole segment may be a placeholder
// {name} (a letter, then letters and digits) and no name comes twice. A
// brace anywhere else, a doubled or trailing slash, or any other character
// makes it false.
constexpr bool IsCataloguePath(std::string_view path) {
  constexpr std::string_view kPrefix = "/public/";
  if (!path.starts_with(kPrefix)) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string_view rest = path.substr(kPrefix.size());
  while (true) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (seg.empty()) return false;
    if (seg.front() == '{') {
      if (seg.size() < 3 || seg.back() != '}' || !letter(seg[1])) return false;
      for (char c : seg.substr(1, seg.size() - 2)) {
        if (!letter(c) && !digit(c)) return false;
      }
      // The same placeholder again further on.
      if (slash != std::string_view::npos && rest.find(seg, slash) != std::string_view::npos)
        return false;
    } else {
      for (char c : seg) {
        if (!letter(c) && !digit(c)) return false;
      }
    }
    if (slash == std::string_view::npos) return true;
    rest = rest.substr(slash + 1);
  }
}

}  // namespace managementsdk

#endif  // TRELVANE_MANAGEMENTSDK_CATALOGUE_H_
