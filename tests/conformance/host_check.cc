/*
 * Walks schemas and decoded values recursively and adds a line of text to a Problems list for each
 * broken rule, so that one call can report several faults at once. BlockType turns a schema block
 * into an HType, which CheckConforms, CheckApplyCompatible and CheckRequiresReplace follow
 * alongside a value. CheckPlanValid and ProposedNew walk the block itself, because they need flags
 * such as computed that the type does not carry. Equal decides whether two values are the same for
 * the plan, apply and replace checks. Nothing is remembered between calls, so the checks can run
 * in any order.
 */
#include "tests/conformance/host_check.h"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>

namespace conformance {
namespace {

using Block = tfplugin5::Schema::Block;
using Nested = tfplugin5::Schema::NestedBlock;

// Takes lower-case letters, digits and underscores. The "+" makes an empty name invalid, and
// "Bad-Name" fails on its capitals and its hyphen.
bool ValidName(const std::string& n) {
  static const std::regex kName("^[a-z0-9_]+$");
  return std::regex_match(n, kName);
}

bool HasDynamic(const HType& t) {
  if (t.kind == HType::kDynamic) return true;
  // The element type is tested for presence before it is followed. The search goes through
  // collections, objects and tuples, so a list of objects with one dynamic attribute counts as
  // dynamic.
  if (t.elem && HasDynamic(*t.elem)) return true;
  for (const auto& [_, a] : t.attrs) {
    if (HasDynamic(a)) return true;
  }
  for (const auto& e : t.elems) {
    if (HasDynamic(e)) return true;
  }
  return false;
}

bool BlockHasDynamic(const Block& b) {
  for (const auto& a : b.attributes()) {
    auto t = ParseTypeJson(a.type());
    // A type that does not parse counts as not dynamic here. CheckBlock reports it as invalid JSON
    // when it reaches the same attribute.
    if (t && HasDynamic(*t)) return true;
  }
  for (const auto& nb : b.block_types()) {
    if (BlockHasDynamic(nb.block())) return true;
  }
  return false;
}

// Messages carry a path that grows by one name per level: attribute "x" in block "b" is reported
// as ".b.x", since CheckSchema starts with an empty path.
void CheckBlock(const Block& b, const std::string& where, Problems& out) {
  // Attributes and nested blocks share one set of names per level, because BlockType later stores
  // both as attributes of one object, where a second entry would replace the first.
  std::set<std::string> names;
  for (const auto& a : b.attributes()) {
    const std::string at = where + "." + a.name();
    if (!ValidName(a.name())) out.push_back(at + ": invalid attribute name");
    if (!names.insert(a.name()).second) out.push_back(at + ": duplicate name");
    // Together with the two pair tests below, this leaves four valid mixes: required, optional,
    // computed, and optional with computed.
    if (!a.optional() && !a.required() && !a.computed()) {
      out.push_back(at + ": must set optional, required or computed");
    }
    if (a.optional() && a.required()) out.push_back(at + ": cannot be both optional and required");
    if (a.computed() && a.required()) out.push_back(at + ": cannot be both computed and required");
    auto t = ParseTypeJson(a.type());
    if (!t) out.push_back(at + ": invalid type JSON: " + t.error());
  }
  for (const auto& nb : b.block_types()) {
    const std::string at = where + "." + nb.type_name();
    if (!ValidName(nb.type_name())) out.push_back(at + ": invalid block name");
    if (!names.insert(nb.type_name()).second)
      out.push_back(at + ": name used by an attribute and a block");
    const int64_t mn = nb.min_items();
    const int64_t mx = nb.max_items();
    switch (nb.nesting()) {
      case Nested::SINGLE:
        // The pair 0/0 stands for an optional block and 1/1 for a required one. A block with min 0
        // and max 2 is reported.
        if (!((mn == 0 && mx == 0) || (mn == 1 && mx == 1)))
          out.push_back(at + ": SINGLE needs min=max in {0,1}");
        break;
      case Nested::GROUP:
        if (mn != 0 || mx != 0) out.push_back(at + ": GROUP has no min/max");
        break;
      case Nested::MAP:
        if (mn != 0 || mx != 0) out.push_back(at + ": MAP has no min/max");
        break;
      case Nested::LIST:
      case Nested::SET:
        // A max of 0 sets no upper limit, so min is compared with max only when max is positive:
        // min 3 with max 0 passes, min 3 with max 2 does not.
        if (mn < 0 || mx < 0 || (mx > 0 && mn > mx)) out.push_back(at + ": invalid min/max");
        // The elements of a set must share one type, while a dynamic attribute could take a
        // different type in each element.
        if (nb.nesting() == Nested::SET && BlockHasDynamic(nb.block())) {
          out.push_back(at + ": SET block with a dynamic attribute");
        }
        break;
      default:
        out.push_back(at + ": invalid nesting");
    }
    // Runs after the switch for every nesting, an invalid one included, so faults deeper down are
    // still listed.
    CheckBlock(nb.block(), at, out);
  }
}

// Returns -1, 0 or 1 by numeric value. Whole numbers are compared as integers to stay exact. If
// either text is not read to its end, both are compared as long double: "3" against "3.0" stops at
// the point, takes the second way and gives 0.
int CompareNumbers(const std::string& a, const std::string& b) {
  char* ea = nullptr;
  char* eb = nullptr;
  long long ia = std::strtoll(a.c_str(), &ea, 10);
  long long ib = std::strtoll(b.c_str(), &eb, 10);
  if (*ea == '\0' && *eb == '\0') return ia < ib ? -1 : ia > ib;
  long double da = std::strtold(a.c_str(), nullptr);
  long double db = std::strtold(b.c_str(), nullptr);
  return da < db ? -1 : da > db;
}

const HVal& Attr(const HVal& obj, const std::string& name) { return obj.Get(name); }

// Sets: every element of `a` has an equal one in `b` and the sizes match.
bool SetEqual(const HType& elem, const HVal& a, const HVal& b) {
  if (a.arr.size() != b.arr.size()) return false;
  // Each element of b can be paired once only. Without this, {x, x} would equal {x, y}: the first
  // x takes b's x, and the second must then find no partner.
  std::vector<bool> used(b.arr.size(), false);
  for (const auto& x : a.arr) {
    bool found = false;
    for (size_t i = 0; i < b.arr.size() && !found; ++i) {
      if (!used[i] && Equal(elem, x, b.arr[i])) found = used[i] = true;
    }
    if (!found) return false;
  }
  return true;
}

// Null counts as known. A single unknown at any depth makes the whole value not wholly known,
// which moves the set case of Compatible to its weaker size test.
bool WhollyKnown(const HVal& v) {
  if (v.IsUnknown()) return false;
  for (const auto& e : v.arr) {
    if (!WhollyKnown(e)) return false;
  }
  for (const auto& [_, e] : v.map) {
    if (!WhollyKnown(e)) return false;
  }
  return true;
}

void Compatible(const HType& t, const HVal& planned, const HVal& actual, const std::string& path,
                Problems& out) {
  // Unknown is tested before null and before the type, at each level of the recursion, so an
  // unknown plan accepts any result there, null included.
  if (planned.IsUnknown()) return;
  if (planned.IsNull()) {
    if (!actual.IsNull()) out.push_back(path + ": was null, but now " + Describe(actual));
    return;
  }
  if (actual.IsNull()) {
    out.push_back(path + ": was present, but now absent");
    return;
  }
  switch (t.kind) {
    case HType::kList:
    case HType::kTuple:
      if (planned.arr.size() != actual.arr.size()) {
        out.push_back(path + ": length changed");
        // Stops here because the loop below pairs elements by index and would read past the end of
        // a shorter actual list.
        return;
      }
      for (size_t i = 0; i < planned.arr.size(); ++i) {
        const HType& et = t.kind == HType::kList ? *t.elem : t.elems[i];
        Compatible(et, planned.arr[i], actual.arr[i], path + "[" + std::to_string(i) + "]", out);
      }
      return;
    case HType::kMap:
    case HType::kObject:
      for (const auto& [k, pv] : planned.map) {
        if (!actual.map.contains(k)) {
          out.push_back(path + "." + k + ": key disappeared");
          continue;
        }
        // The planned value must already conform to t: at() throws for a key that the object type
        // does not have.
        const HType& et = t.kind == HType::kMap ? *t.elem : t.attrs.at(k);
        Compatible(et, pv, actual.map.at(k), path + "." + k, out);
      }
      // The first loop sees planned keys only, so a second pass is needed to find keys that exist
      // only in the actual value.
      for (const auto& [k, _] : actual.map) {
        if (!planned.map.contains(k)) out.push_back(path + "." + k + ": key appeared");
      }
      return;
    case HType::kSet:
      // Set elements have no index or key, so an unknown one cannot be matched with its result.
      // Then only the size is checked, and a smaller set is accepted: two unknown elements may
      // turn out equal and merge into one.
      if (WhollyKnown(planned)) {
        if (!SetEqual(*t.elem, planned, actual)) out.push_back(path + ": set elements changed");
      } else if (actual.arr.size() > planned.arr.size()) {
        out.push_back(path + ": set grew");
      }
      return;
    default:
      if (!Equal(t, planned, actual)) {
        out.push_back(path + ": was " + Describe(planned) + ", but now " + Describe(actual));
      }
  }
}

void PlanValidBlock(const Block& block, const HVal& prior, const HVal& config, const HVal& planned,
                    const std::string& path, Problems& out) {
  // Planned and config must be null together. For a delete both are null, and the check ends here
  // with nothing to report.
  if (planned.IsNull()) {
    if (!config.IsNull()) out.push_back(path + ": planned null for a non-null config");
    return;
  }
  if (config.IsNull()) {
    out.push_back(path + ": planned a value for a null config");
    return;
  }
  for (const auto& a : block.attributes()) {
    auto t = ParseTypeJson(a.type());
    // CheckSchema reports types that do not parse, so the attribute is skipped here.
    if (!t) continue;
    const HVal& c = Attr(config, a.name());
    const HVal& p = Attr(planned, a.name());
    const HVal& pr = Attr(prior, a.name());
    const std::string at = path + "." + a.name();
    if (a.computed() && c.IsNull()) continue;  // Provider's choice.
    // The plan has null here even when the config holds a value, so the comparison below would
    // report a correct plan.
    if (a.write_only()) continue;              // Null, whatever the config says (below).
    // A plan may repeat the config or keep the prior value. With prior "A" and config "a", a
    // planned "A" passes and "b" is reported. Keeping the prior value needs a non-null config, so
    // removing a non-computed attribute from the config must be planned as null.
    bool ok =
        Equal(*t, p, c) || (!prior.IsNull() && !pr.IsNull() && !c.IsNull() && Equal(*t, p, pr));
    if (!ok) {
      out.push_back(at + ": planned value " + Describe(p) + " does not match config value " +
                    Describe(c));
    }
  }
  for (const auto& nb : block.block_types()) {
    const std::string at = path + "." + nb.type_name();
    const HVal& c = Attr(config, nb.type_name());
    const HVal& p = Attr(planned, nb.type_name());
    const HVal& pr = Attr(prior, nb.type_name());
    switch (nb.nesting()) {
      case Nested::SINGLE:
      case Nested::GROUP:
        PlanValidBlock(nb.block(), pr, c, p, at, out);
        break;
      case Nested::LIST:
        // A block list without entries is an empty array, not null. The break keeps a null list
        // from being read as one with no elements.
        if (p.IsNull()) {
          out.push_back(at + ": block list is null");
          break;
        }
        // Elements are paired by index below, so the walk is only valid when both lists have the
        // same length.
        if (p.arr.size() != c.arr.size()) {
          out.push_back(at + ": block count changed");
          break;
        }
        for (size_t i = 0; i < p.arr.size(); ++i) {
          if (p.arr[i].IsUnknown()) out.push_back(at + ": unknown block element");
          // The prior list may be shorter. With one prior and two planned elements, the second is
          // judged against a null prior, so its non-computed attributes must equal the config.
          const HVal& pri = i < pr.arr.size() ? pr.arr[i] : HVal::Null();
          PlanValidBlock(nb.block(), pri, c.arr[i], p.arr[i], at + "[" + std::to_string(i) + "]",
                         out);
        }
        break;
      case Nested::MAP:
        if (p.IsNull()) {
          out.push_back(at + ": block map is null");
          break;
        }
        // Entries are paired by key and not by index, so a different count is reported without
        // ending the walk.
        if (p.map.size() != c.map.size()) out.push_back(at + ": block count changed");
        for (const auto& [k, pv] : p.map) {
          if (!c.map.contains(k)) continue;
          PlanValidBlock(nb.block(), pr.Get(k), c.map.at(k), pv, at + "[\"" + k + "\"]", out);
        }
        break;
      case Nested::SET:
        if (p.IsNull()) {
          out.push_back(at + ": block set is null");
          break;
        }
        // Set elements have no key to pair them with the config, so just the set itself and the
        // presence of unknown elements are looked at.
        for (const auto& e : p.arr) {
          if (e.IsUnknown()) out.push_back(at + ": unknown block element");
        }
        break;
      default:
        break;
    }
  }
}

void ConformsTo(const HType& t, const HVal& v, bool allow_unknown, const std::string& path,
                Problems& out) {
  // Null fits every type, and an unknown depends only on the flag, so both are settled before the
  // kind is looked at. The same holds for each nested value, since the recursion comes back
  // through here.
  if (v.IsNull()) return;
  if (v.IsUnknown()) {
    if (!allow_unknown) out.push_back(path + ": unknown value");
    return;
  }
  // Reports a wrong kind and returns false, so the collection cases can stop before they read the
  // array or map. The scalar cases have nothing to descend into and ignore the result.
  auto expect = [&](HVal::Kind k, const char* what) {
    if (v.kind != k) {
      out.push_back(path + ": expected " + what + ", got " + Describe(v));
      return false;
    }
    return true;
  };
  switch (t.kind) {
    case HType::kString:
      expect(HVal::kString, "string");
      return;
    case HType::kBool:
      expect(HVal::kBool, "bool");
      return;
    case HType::kNumber:
      // A number may arrive as decimal text. The whole string has to be used up: "0.1" passes,
      // "1x" stops at the x. The empty string needs its own test, because the end pointer then
      // already points at the terminator.
      if (v.kind == HVal::kString) {
        char* end = nullptr;
        std::strtold(v.s.c_str(), &end);
        if (v.s.empty() || *end != '\0')
          out.push_back(path + ": expected number, got " + Describe(v));
        return;
      }
      expect(HVal::kNumber, "number");
      return;
    case HType::kDynamic:
      return;
    case HType::kList:
    case HType::kSet:
      if (!expect(HVal::kArray, "array")) return;
      for (size_t i = 0; i < v.arr.size(); ++i) {
        // Has to be tested here, since the recursive call accepts null for any type.
        if (t.kind == HType::kSet && v.arr[i].IsNull()) out.push_back(path + ": null set element");
        ConformsTo(*t.elem, v.arr[i], allow_unknown, path + "[" + std::to_string(i) + "]", out);
      }
      return;
    case HType::kTuple:
      if (!expect(HVal::kArray, "array")) return;
      if (v.arr.size() != t.elems.size()) {
        out.push_back(path + ": tuple length");
        // The loop below takes the type from t.elems by the value's index, so a longer value must
        // not reach it.
        return;
      }
      for (size_t i = 0; i < v.arr.size(); ++i) {
        ConformsTo(t.elems[i], v.arr[i], allow_unknown, path + "[" + std::to_string(i) + "]", out);
      }
      return;
    case HType::kMap:
      if (!expect(HVal::kMap, "map")) return;
      for (const auto& [k, e] : v.map)
        ConformsTo(*t.elem, e, allow_unknown, path + "[\"" + k + "\"]", out);
      return;
    case HType::kObject:
      if (!expect(HVal::kMap, "object")) return;
      // The count alone would miss one missing key offset by one foreign key. The lookup below
      // finds the foreign key, so together the two tests demand exactly the attributes of the
      // type.
      if (v.map.size() != t.attrs.size()) {
        out.push_back(path + ": an object with " + std::to_string(t.attrs.size()) +
                      " attributes is required (" + std::to_string(v.map.size()) + " given)");
      }
      for (const auto& [k, e] : v.map) {
        auto it = t.attrs.find(k);
        if (it == t.attrs.end()) {
          out.push_back(path + "." + k + ": unsupported attribute");
          continue;
        }
        ConformsTo(it->second, e, allow_unknown, path + "." + k, out);
      }
      return;
  }
}

// The value at `path` inside `v`, or nullptr when the path does not exist.
const HVal* Resolve(const HType& t, const HVal& v, const tfplugin5::AttributePath& path,
                    const HType** out_t) {
  // The value and its type move down in step. The type is handed out only on success, so callers
  // may use it only when the result is not nullptr. A path without steps gives the root value.
  const HVal* cur = &v;
  const HType* ct = &t;
  for (const auto& step : path.steps()) {
    // Nothing can be looked up below a null or unknown value, so a path through one counts as not
    // existing.
    if (cur->IsNull() || cur->IsUnknown()) return nullptr;
    if (step.has_attribute_name()) {
      if (ct->kind != HType::kObject || !ct->attrs.contains(step.attribute_name())) return nullptr;
      ct = &ct->attrs.at(step.attribute_name());
      cur = &cur->Get(step.attribute_name());
    } else if (step.has_element_key_string()) {
      if (ct->kind != HType::kMap || !cur->map.contains(step.element_key_string())) return nullptr;
      cur = &cur->map.at(step.element_key_string());
      ct = ct->elem.get();
    } else {
      const int64_t i = step.element_key_int();
      // Numeric steps are accepted for lists alone. The sign is tested before the cast, which
      // would turn -1 into a huge index.
      if (ct->kind != HType::kList || i < 0 || static_cast<size_t>(i) >= cur->arr.size())
        return nullptr;
      cur = &cur->arr[static_cast<size_t>(i)];
      ct = ct->elem.get();
    }
  }
  *out_t = ct;
  return cur;
}

}  // namespace

// The first two tests settle all unknowns and nulls, so the cases below compare present values
// only. They are repeated for each element through the recursion.
bool Equal(const HType& t, const HVal& a, const HVal& b) {
  if (a.IsUnknown() || b.IsUnknown()) return a.IsUnknown() && b.IsUnknown();
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  switch (t.kind) {
    case HType::kNumber:
      // The kinds are not compared, because a number may also be held as decimal text, as
      // ConformsTo allows.
      return CompareNumbers(a.s, b.s) == 0;
    case HType::kString:
      return a.kind == b.kind && a.s == b.s;
    case HType::kBool:
      return a.kind == b.kind && a.b == b.b;
    case HType::kSet:
      return a.kind == HVal::kArray && b.kind == HVal::kArray && SetEqual(*t.elem, a, b);
    case HType::kList:
    case HType::kTuple:
      if (a.arr.size() != b.arr.size()) return false;
      for (size_t i = 0; i < a.arr.size(); ++i) {
        if (!Equal(t.kind == HType::kList ? *t.elem : t.elems[i], a.arr[i], b.arr[i])) return false;
      }
      return true;
    case HType::kMap:
    case HType::kObject:
      if (a.map.size() != b.map.size()) return false;
      // With equal sizes, finding each key of a in b proves that the key sets are the same, so no
      // pass over b is needed.
      for (const auto& [k, av] : a.map) {
        auto it = b.map.find(k);
        if (it == b.map.end()) return false;
        const HType& et = t.kind == HType::kMap ? *t.elem : t.attrs.at(k);
        if (!Equal(et, av, it->second)) return false;
      }
      return true;
    case HType::kDynamic:
      // There is no static type to follow, so the encoded JSON is compared. Arrays inside a
      // dynamic value therefore compare in order.
      return EncodeJson(a) == EncodeJson(b);
  }
  return false;
}

Problems CheckSchema(const tfplugin5::Schema& schema) {
  Problems out;
  if (schema.version() < 0) out.push_back("negative schema version");
  if (!schema.has_block()) {
    out.push_back("schema without a block");
    // Without a block there is nothing to walk, so this is the last problem reported.
    return out;
  }
  CheckBlock(schema.block(), "", out);
  return out;
}

// Nested blocks become attributes next to the plain ones: the object itself for SINGLE and GROUP,
// otherwise a list, set or map of it. The first bad type or nesting ends the work with an error,
// so no partial type is ever returned.
std::expected<HType, std::string> BlockType(const Block& block) {
  std::map<std::string, HType> attrs;
  for (const auto& a : block.attributes()) {
    auto t = ParseTypeJson(a.type());
    if (!t) return std::unexpected(a.name() + ": " + t.error());
    attrs[a.name()] = *t;
  }
  for (const auto& nb : block.block_types()) {
    auto bt = BlockType(nb.block());
    if (!bt) return bt;
    switch (nb.nesting()) {
      case Nested::SINGLE:
      case Nested::GROUP:
        attrs[nb.type_name()] = *bt;
        break;
      case Nested::LIST:
        attrs[nb.type_name()] = HType::Coll(HType::kList, *bt);
        break;
      case Nested::SET:
        attrs[nb.type_name()] = HType::Coll(HType::kSet, *bt);
        break;
      case Nested::MAP:
        attrs[nb.type_name()] = HType::Coll(HType::kMap, *bt);
        break;
      default:
        return std::unexpected(nb.type_name() + ": invalid nesting");
    }
  }
  return HType::Object(std::move(attrs));
}

// Like the two wrappers below, starts with an empty path: a fault in attribute "name" reads
// ".name: ...", and one in the root value itself begins with the colon.
Problems CheckConforms(const HType& t, const HVal& v, bool allow_unknown) {
  Problems out;
  ConformsTo(t, v, allow_unknown, "", out);
  return out;
}

Problems CheckPlanValid(const Block& block, const HVal& prior, const HVal& config,
                        const HVal& planned) {
  Problems out;
  PlanValidBlock(block, prior, config, planned, "", out);
  return out;
}

Problems CheckApplyCompatible(const HType& t, const HVal& planned, const HVal& actual) {
  Problems out;
  Compatible(t, planned, actual, "", out);
  return out;
}

Problems CheckRequiresReplace(const HType& t, const std::vector<tfplugin5::AttributePath>& paths,
                              const HVal& prior, const HVal& planned) {
  Problems out;
  // Unchanged paths are held back until the whole list has been read, because one changed path
  // anywhere in it excuses them.
  Problems unchanged;
  bool any_changed = false;
  for (const auto& p : paths) {
    std::string name;
    for (const auto& s : p.steps()) name += "." + s.attribute_name();
    const HType* t1 = nullptr;
    const HType* t2 = nullptr;
    const HVal* a = Resolve(t, prior, p, &t1);
    const HVal* b = Resolve(t, planned, p, &t2);
    if (a == nullptr && b == nullptr) {
      out.push_back(name + ": path exists in neither prior nor planned value");
      continue;
    }
    // A path counts as changed if it exists on one side only, if its planned value is unknown, or
    // if the two values differ. The type t1 is set whenever a was found.
    if (a != nullptr && b != nullptr && !b->IsUnknown() && Equal(*t1, *a, *b)) {
      unchanged.push_back(name + ": listed for replacement but unchanged");
    } else {
      any_changed = true;
    }
  }
  // Extra unchanged paths next to a changed one do not alter the action; a
  // list of only unchanged paths asks for a replacement the host never makes.
  if (!any_changed) out.insert(out.end(), unchanged.begin(), unchanged.end());
  return out;
}

Problems CheckWriteOnlyNull(const Block& block, const HVal& v) {
  Problems out;
  // A null value, as after a delete, has no attributes to inspect.
  if (v.IsNull() || v.IsUnknown()) return out;
  for (const auto& a : block.attributes()) {
    if (a.write_only() && !Attr(v, a.name()).IsNull())
      out.push_back(a.name() + ": write-only attribute holds a value");
  }
  return out;
}

HVal ProposedNew(const Block& block, const HVal& prior, const HVal& config) {
  if (config.IsNull()) return HVal::Null();
  HVal out = HVal::Map({});
  for (const auto& a : block.attributes()) {
    const HVal& c = config.Get(a.name());
    // With a prior serial of "s" and none in the config, a computed serial keeps "s". A note that
    // is not computed becomes null, which is how its removal reaches the provider.
    out.map[a.name()] = (a.computed() && c.IsNull()) ? prior.Get(a.name()) : c;
  }
  for (const auto& nb : block.block_types()) {
    const HVal& c = config.Get(nb.type_name());
    const HVal& pr = prior.Get(nb.type_name());
    switch (nb.nesting()) {
      case Nested::SINGLE:
      case Nested::GROUP:
        out.map[nb.type_name()] = ProposedNew(nb.block(), pr, c);
        break;
      case Nested::LIST: {
        HVal l = HVal::Arr({});
        // The config decides the length: surplus prior elements are dropped, and added ones start
        // from a null prior.
        for (size_t i = 0; i < c.arr.size(); ++i) {
          l.arr.push_back(
              ProposedNew(nb.block(), i < pr.arr.size() ? pr.arr[i] : HVal::Null(), c.arr[i]));
        }
        out.map[nb.type_name()] = l;
        break;
      }
      case Nested::MAP: {
        HVal m = HVal::Map({});
        // Only the config's keys are kept, so an entry removed there is gone from the proposal.
        for (const auto& [k, cv] : c.map) m.map[k] = ProposedNew(nb.block(), pr.Get(k), cv);
        out.map[nb.type_name()] = m;
        break;
      }
      default: {
        // Sets: each config element is paired with an unused prior element
        // that agrees on every non-computed attribute.
        HVal s = HVal::Arr({});
        // Stops two equal config elements from both taking over the computed values of the same
        // prior element.
        std::vector<bool> used(pr.arr.size(), false);
        for (const auto& ce : c.arr) {
          HVal match = HVal::Null();
          for (size_t i = 0; i < pr.arr.size(); ++i) {
            if (used[i]) continue;
            bool same = true;
            for (const auto& a : nb.block().attributes()) {
              // A computed attribute is usually null in the config but set in the prior state, so
              // comparing it would prevent the match. With config {name "a", serial null} and
              // prior {name "a", serial "7"}, the names agree and "7" is carried over.
              if (a.computed()) continue;
              auto t = ParseTypeJson(a.type());
              if (t && !Equal(*t, ce.Get(a.name()), pr.arr[i].Get(a.name()))) same = false;
            }
            if (same) {
              used[i] = true;
              match = pr.arr[i];
              break;
            }
          }
          // Without a match the prior is null, so the element is treated as new.
          s.arr.push_back(ProposedNew(nb.block(), match, ce));
        }
        out.map[nb.type_name()] = s;
      }
    }
  }
  return out;
}

}  // namespace conformance
