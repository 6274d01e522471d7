// Every resource type and data source the provider offers has its page in
// docs/, and each page's argument and attribute reference says of every
// attribute of the schema what the schema says: its type, required or
// optional (or read only), sensitive or not, and its default. A page that
// names an attribute the schema lacks fails as well.
//
// The format a page keeps (docs/architecture.md, "A new attribute"):
//   ## Argument Reference
//   - `name` (String, Optional) ...        in a group ("Exactly one of:"), presence said
//   Required:
//   - `name` (String) ...                  sensitive: (String, sensitive)
//     - `nested` (String, required) ...    an attribute of a block above it
//   Optional:
//   | Argument | Type | Default | Description |
//   | `name` | Number | `120` | ... |      none: no default; a string `"x"` or `x`
//   ## Attribute Reference
//   - `id` (String) ...                    what the provider sets and the user reads
// An environment default is named in the entry's text, as `VARIABLE`.
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tfplugin/json.h"
#include "tfplugin/provider_service.h"
#include "tfplugin/schema.h"
#include "trelvane/provider.h"

namespace trelvane {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using tfplugin::Attribute;
using tfplugin::Schema;

// One attribute as a page documents it.
struct Entry {
  std::string section;  // "required", "optional", "attribute" or "nested"
  std::string type;     // as written: "String", "Set of String", "Block Set"
  bool sensitive = false;
  std::string presence;  // of a nested entry: "required" or "optional"
  std::string default_cell;
  std::string text;  // the whole entry, for the names of environment variables
  // An argument the provider also sets (optional and computed) may stand a
  // second time under Attribute Reference.
  bool also_attribute = false;
};

// The entries of the reference sections of `page`, by name; nested ones as
// "block.attribute". Two entries of one name are a problem of their own.
std::map<std::string, Entry> ParsePage(std::string_view page, std::vector<std::string>* problems) {
  std::map<std::string, Entry> entries;
  std::string section;  // "" outside the two reference sections
  std::string block;    // the last top-level list entry: parent of nested ones
  Entry* last = nullptr;
  auto add = [&](const std::string& name, Entry e) {
    if (auto it = entries.find(name); it != entries.end()) {
      const bool one_is_attribute =
          (it->second.section == "attribute") != (e.section == "attribute");
      if (one_is_attribute && !it->second.also_attribute) {
        // Keep the argument's entry; its read-back is the second listing.
        if (it->second.section == "attribute") it->second = std::move(e);
        it->second.also_attribute = true;
        last = &it->second;
        return;
      }
      problems->push_back(absl::StrCat("`", name, "` is listed twice"));
    }
    last = &(entries[name] = std::move(e));
  };
  for (absl::string_view line : absl::StrSplit(absl::string_view(page.data(), page.size()), '\n')) {
    if (absl::StartsWith(line, "## ")) {
      section = line == "## Argument Reference"    ? "required"
                : line == "## Attribute Reference" ? "attribute"
                                                   : "";
      last = nullptr;
      continue;
    }
    if (section.empty()) continue;
    if (line == "Required:" || line == "Optional:") {
      section = line == "Required:" ? "required" : "optional";
      continue;
    }
    // "- `name` (Type, flags) text" and, two spaces in, a nested entry.
    const bool nested = absl::StartsWith(line, "  - `");
    if (absl::StartsWith(line, "- `") || nested) {
      absl::string_view rest = absl::StripLeadingAsciiWhitespace(line).substr(3);
      size_t tick = rest.find('`');
      std::string name(rest.substr(0, tick));
      rest = rest.substr(tick + 1);
      Entry e;
      e.section = nested ? "nested" : section == "optional" ? "optional" : section;
      e.text = std::string(line);
      if (absl::ConsumePrefix(&rest, " (")) {
        std::vector<std::string> parts =
            absl::StrSplit(rest.substr(0, rest.find(')')), ", ", absl::SkipEmpty());
        if (!parts.empty()) e.type = parts[0];
        for (size_t i = 1; i < parts.size(); ++i) {
          if (absl::EqualsIgnoreCase(parts[i], "sensitive")) e.sensitive = true;
          if (parts[i] == "required" || parts[i] == "optional") e.presence = parts[i];
          // "(String, Optional)": an argument of a group such as "Exactly
          // one of:" says its presence itself.
          if (!nested && e.section != "attribute" &&
              (parts[i] == "Required" || parts[i] == "Optional")) {
            e.section = absl::AsciiStrToLower(parts[i]);
          }
        }
      }
      if (nested) {
        add(absl::StrCat(block, ".", name), std::move(e));
      } else {
        block = name;
        add(name, std::move(e));
      }
      continue;
    }
    // "| `name` (sensitive) | Type | Default | Description |"
    if (section == "optional" && absl::StartsWith(line, "| `")) {
      std::vector<std::string> cells = absl::StrSplit(line.substr(1), '|');
      if (cells.size() < 4) {
        problems->push_back(absl::StrCat("cannot read the row ", line));
        continue;
      }
      std::string name_cell(absl::StripAsciiWhitespace(cells[0]));
      std::string name = name_cell.substr(1, name_cell.find('`', 1) - 1);
      Entry e;
      e.section = "optional";
      e.type = std::string(absl::StripAsciiWhitespace(cells[1]));
      // "(Sensitive)" after the name, or "String, sensitive" as the type.
      e.sensitive = absl::StrContains(absl::AsciiStrToLower(name_cell), "sensitive");
      if (absl::EndsWith(e.type, ", sensitive")) {
        e.type.resize(e.type.size() - std::string_view(", sensitive").size());
        e.sensitive = true;
      }
      e.default_cell = std::string(absl::StripAsciiWhitespace(cells[2]));
      e.text = std::string(line);
      last = nullptr;
      add(name, std::move(e));
      continue;
    }
    // A list entry goes on in the lines indented below it.
    if (last != nullptr && absl::StartsWith(line, "  ")) {
      absl::StrAppend(&last->text, " ", absl::StripAsciiWhitespace(line));
    } else {
      last = nullptr;
    }
  }
  return entries;
}

// The type as a page writes it, from the type's JSON: "string" is String,
// ["set","string"] Set of String, an object Object.
std::string TypeName(const tfplugin::json::Node& t) {
  using K = tfplugin::json::Node::Kind;
  if (t.kind == K::kString) {
    if (t.text == "string") return "String";
    if (t.text == "number") return "Number";
    if (t.text == "bool") return "Bool";
    return t.text;
  }
  if (t.kind == K::kArray && t.items.size() == 2 && t.items[0].kind == K::kString) {
    const std::string& c = t.items[0].text;
    if (c == "object") return "Object";
    if (c == "set" || c == "list" || c == "map") {
      std::string out = c == "set" ? "Set" : c == "list" ? "List" : "Map";
      return absl::StrCat(out, " of ", TypeName(t.items[1]));
    }
  }
  return "?";
}

std::string TypeName(const Attribute& a) {
  if (tfplugin::IsNestedBlock(a)) return "Block Set";
  auto parsed = tfplugin::json::Parse(tfplugin::AttributeType(a).ToJson());
  return parsed ? TypeName(*parsed) : "?";
}

// The default as the table's cell writes it: `120`, `true`, `"start"`.
std::optional<std::string> DefaultCell(const Attribute& a) {
  if (!a.default_value) return std::nullopt;
  return std::visit(
      [](const auto& v) -> std::string {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::string>) return absl::StrCat("`\"", v, "\"`");
        if constexpr (std::is_same_v<V, bool>) return v ? "`true`" : "`false`";
        if constexpr (std::is_same_v<V, int64_t>) return absl::StrCat("`", v, "`");
      },
      *a.default_value);
}

// How an attribute stands in its schema: at the top, in a block the user
// writes, or in an object the provider sets (whose attributes are read only).
enum class Place { kTop, kBlock, kReadOnlyObject };

void CheckAttribute(const std::string& name, const Attribute& a, const Entry& e, Place place,
                    std::vector<std::string>* problems) {
  auto problem = [&](absl::string_view what) {
    problems->push_back(absl::StrCat("`", name, "` ", what));
  };
  const tfplugin::Flags f = tfplugin::PresentedFlags(a);
  const bool read_only = f.computed && !f.optional && !f.required;
  if (e.also_attribute && (read_only || !f.computed)) problem("is listed twice");
  const bool nested = place != Place::kTop;
  if (place == Place::kReadOnlyObject) {
    if (!e.presence.empty()) problem(absl::StrCat("is read only: write (", TypeName(a), ")"));
  } else if (nested) {
    const char* want = a.required ? "required" : "optional";
    if (e.presence != want)
      problem(absl::StrCat("is ", want, ": write (", TypeName(a), ", ", want, ")"));
  } else {
    const absl::string_view want = a.required ? "required" : read_only ? "attribute" : "optional";
    if (e.section != want) {
      auto heading = [](absl::string_view section) {
        return section == "required"   ? "Required"
               : section == "optional" ? "Optional"
                                       : "Attribute Reference";
      };
      problem(absl::StrCat("stands under ", heading(e.section), " but is ",
                           want == "attribute" ? "read only" : want));
    }
  }
  if (e.type != TypeName(a)) problem(absl::StrCat("is a ", TypeName(a), ", not a ", e.type));
  if (e.sensitive != a.sensitive) {
    problem(a.sensitive ? "is sensitive, which its entry does not say"
                        : "is not sensitive, which its entry says");
  }
  for (const std::string& var : a.env_vars) {
    if (!absl::StrContains(e.text, absl::StrCat("`", var, "`"))) {
      problem(absl::StrCat("defaults to the variable ", var, ", which its entry does not name"));
    }
  }
  // An optional argument of the table has a Default cell; one of a list
  // ("Exactly one of:") says its default, if any, in its text.
  if (e.section == "optional" && !e.default_cell.empty()) {
    std::optional<std::string> want = DefaultCell(a);
    if (!want && a.env_vars.empty() && e.default_cell != "none") {
      problem(absl::StrCat("has no default, so its Default cell is none, not ", e.default_cell));
    }
    if (want) {
      // A string may also go without its quotes, unless it is empty.
      std::string bare = *want;
      if (absl::StartsWith(bare, "`\"") && bare.size() > 4) {
        bare = absl::StrCat("`", bare.substr(2, bare.size() - 4), "`");
      }
      if (e.default_cell != *want && e.default_cell != bare) {
        problem(absl::StrCat("defaults to ", *want, ", not ", e.default_cell));
      }
    }
  } else if (std::optional<std::string> want = DefaultCell(a)) {
    if (!absl::StrContains(e.text, *want)) {
      problem(absl::StrCat("defaults to ", *want, ", which its entry does not say"));
    }
  }
}

// What `page` gets wrong about `schema` (the author's, without the implicit
// id); empty when nothing.
std::vector<std::string> CheckPage(const Schema& schema, std::string_view page) {
  std::vector<std::string> problems;
  std::map<std::string, Entry> entries = ParsePage(page, &problems);
  std::map<std::string, std::pair<const Attribute*, Place>> want;
  // The identifier every resource has: written by the provider, read by the
  // user, whatever flags the host sees on it.
  Schema with_id = tfplugin::WithImplicitId(schema);
  if (!schema.contains("id")) with_id["id"].optional = false;
  for (const auto& [name, a] : with_id) {
    want[name] = {&a, Place::kTop};
    if (a.elem) {
      // A block the user writes, or a list of objects the provider sets.
      const Place inner = tfplugin::IsNestedBlock(a) ? Place::kBlock : Place::kReadOnlyObject;
      for (const auto& [sub, sa] : *a.elem) want[absl::StrCat(name, ".", sub)] = {&sa, inner};
    }
  }
  for (const auto& [name, w] : want) {
    auto it = entries.find(name);
    if (it == entries.end()) {
      problems.push_back(absl::StrCat("`", name, "` is not on the page"));
      continue;
    }
    CheckAttribute(name, *w.first, it->second, w.second, &problems);
  }
  for (const auto& [name, e] : entries) {
    if (!want.contains(name)) problems.push_back(absl::StrCat("`", name, "` is not in the schema"));
  }
  return problems;
}

TEST(DocsCheckTest, FindsWhatAPageGetsWrong) {
  const Schema kSchema = {
      {"name", Attribute::String().Required()},
      {"secret", Attribute::String().Required().Sensitive().EnvDefault({"THE_SECRET"}, "")},
      {"count", Attribute::Int().Optional().Default(int64_t{120})},
      {"mode", Attribute::String().Optional().Default(std::string("start"))},
      {"tags", Attribute::StringSet().Optional()},
      {"nodes", Attribute::BlockSet({{"ip", Attribute::String().Required()}}).Required()},
      {"zone", Attribute::String().Optional().Computed()},
      {"runs", Attribute::BlockList({{"status", Attribute::String()}})},
  };
  const std::string kGood =
      "# x\n\n## Argument Reference\n\nRequired:\n\n"
      "- `name` (String) The name.\n"
      "- `secret` (String, sensitive) The secret. Defaults to\n  `THE_SECRET`.\n"
      "- `nodes` (Block Set) One per node:\n"
      "  - `ip` (String, required) Its address.\n\n"
      "Optional:\n\n| Argument | Type | Default | Description |\n|---|---|---|---|\n"
      "| `count` | Number | `120` | How many. |\n"
      "| `mode` | String | `start` | The mode. |\n"
      "| `tags` | Set of String | none | Tags. |\n\n"
      "Exactly one of:\n\n- `zone` (String, Optional) The zone.\n\n"
      "## Attribute Reference\n\n- `id` (String) The identifier.\n"
      "- `zone` (String) The zone the cluster chose.\n"
      "- `runs` (List of Object) The runs:\n  - `status` (String) Its status.\n\n## Errors\n\n"
      "- `other` (String) not a reference section\n";
  EXPECT_THAT(CheckPage(kSchema, kGood), IsEmpty());

  // Each case edits the good page (every `from` by its `to`, in turn).
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* want;
  } kCases[] = {
      {"an attribute left out",
       {{"| `tags` | Set of String | none | Tags. |\n", ""}},
       "`tags` is not on the page"},
      {"a nested attribute left out",
       {{"  - `ip` (String, required) Its address.\n", ""}},
       "`nodes.ip` is not on the page"},
      {"the implicit id left out",
       {{"- `id` (String) The identifier.\n", ""}},
       "`id` is not on the page"},
      {"an attribute the schema lacks",
       {{"| `tags` |", "| `labels` |"}},
       "`labels` is not in the schema"},
      {"a wrong type",
       {{"| `count` | Number |", "| `count` | String |"}},
       "`count` is a Number, not a String"},
      {"an optional one among the required",
       {{"| `tags` | Set of String | none | Tags. |\n", ""},
        {"- `name` (String) The name.\n",
         "- `name` (String) The name.\n- `tags` (Set of String) Tags.\n"}},
       "`tags` stands under Required but is optional"},
      {"a required one in the optional table",
       {{"- `name` (String) The name.\n", ""},
        {"| `tags` |", "| `name` | String | none | The name. |\n| `tags` |"}},
       "`name` stands under Optional but is required"},
      {"an argument under the attributes",
       {{"| `tags` | Set of String | none | Tags. |\n", ""},
        {"- `id` (String) The identifier.\n",
         "- `id` (String) The identifier.\n- `tags` (Set of String) Tags.\n"}},
       "`tags` stands under Attribute Reference but is optional"},
      {"the id as an argument",
       {{"- `id` (String) The identifier.\n", ""},
        {"- `name` (String) The name.\n",
         "- `name` (String) The name.\n- `id` (String) The identifier.\n"}},
       "`id` stands under Required but is read only"},
      {"an attribute twice",
       {{"| `tags` |", "| `count` | Number | `120` | Again. |\n| `tags` |"}},
       "`count` is listed twice"},
      {"a nested one optional",
       {{"(String, required) Its", "(String, optional) Its"}},
       "`nodes.ip` is required"},
      {"sensitivity not said", {{"(String, sensitive)", "(String)"}}, "`secret` is sensitive"},
      {"sensitivity said wrongly",
       {{"| `count` | Number |", "| `count` (Sensitive) | Number |"}},
       "`count` is not sensitive"},
      {"a wrong default",
       {{"| `count` | Number | `120` |", "| `count` | Number | `60` |"}},
       "`count` defaults to `120`, not `60`"},
      {"a default not written",
       {{"| `mode` | String | `start` |", "| `mode` | String | none |"}},
       "`mode` defaults to `\"start\"`, not none"},
      {"a default where there is none",
       {{"| `tags` | Set of String | none |", "| `tags` | Set of String | `[]` |"}},
       "`tags` has no default"},
      {"an argument twice among the arguments",
       {{"| `tags` |", "| `zone` | String | none | Again. |\n| `tags` |"}},
       "`zone` is listed twice"},
      {"a read-only attribute as an argument as well",
       {{"| `tags` |", "| `runs` | List of Object | none | Runs. |\n| `tags` |"}},
       "`runs` is listed twice"},
      {"an attribute of a read-only object left out",
       {{"  - `status` (String) Its status.\n", ""}},
       "`runs.status` is not on the page"},
      {"an attribute of a read-only object said to be required",
       {{"(String) Its status.", "(String, required) Its status."}},
       "`runs.status` is read only"},
      {"an environment variable not named",
       {{"`THE_SECRET`", "the variable"}},
       "`secret` defaults to the variable THE_SECRET"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string page = kGood;
    for (const auto& [from, to] : c.edits) {
      size_t at = page.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      page.replace(at, from.size(), to);
    }
    EXPECT_THAT(absl::StrJoin(CheckPage(kSchema, page), "\n"), HasSubstr(c.want));
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The author's schema of `type_name`, from the definition's table of
// resources or of data sources.
const Schema* AuthorSchema(const tfplugin::ProviderDef& def, bool data_source,
                           std::string_view type_name) {
  if (!data_source) {
    auto it = def.resources.find(type_name);
    return it == def.resources.end() ? nullptr : &it->second.schema;
  }
  auto it = def.data_sources.find(type_name);
  return it == def.data_sources.end() ? nullptr : &it->second.schema;
}

// Every type the provider presents to the host, as GetSchema answers: its
// page is docs/resources/<type without "trelvane_">.md, for a data source
// docs/data-sources/<...>.md.
TEST(DocsTest, EveryPageSaysWhatTheSchemaSays) {
  const tfplugin::ProviderDef def = Provider();
  tfplugin::ProviderService service(Provider(), [](std::string_view) { return std::nullopt; });
  tfplugin5::GetProviderSchema::Request req;
  tfplugin5::GetProviderSchema::Response resp;
  ASSERT_TRUE(service.GetSchema(nullptr, &req, &resp).ok());
  ASSERT_FALSE(resp.resource_schemas().empty());

  auto check = [&](const std::string& type_name, bool data_source) {
    SCOPED_TRACE(type_name);
    const Schema* schema = AuthorSchema(def, data_source, type_name);
    ASSERT_NE(schema, nullptr) << "not in the provider's definition";
    const std::string page =
        absl::StrCat(TRELVANE_SOURCE_DIR, "/docs/", data_source ? "data-sources/" : "resources/",
                     absl::StripPrefix(type_name, "trelvane_"), ".md");
    const std::string text = ReadFile(page);
    ASSERT_FALSE(text.empty()) << page << " is missing or empty";
    EXPECT_THAT(CheckPage(*schema, text), IsEmpty()) << page;
  };
  for (const auto& [type_name, unused] : resp.resource_schemas()) check(type_name, false);
  for (const auto& [type_name, unused] : resp.data_source_schemas()) check(type_name, true);
}

}  // namespace
}  // namespace trelvane
