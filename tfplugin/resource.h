// The provider-author side of the plug-in framework: schemas, resource data
// and the four callbacks of a resource. Nothing here knows protobuf, msgpack
// or gRPC; the server layer turns host requests into these calls.
#ifndef TRELVANE_TFPLUGIN_RESOURCE_H_
#define TRELVANE_TFPLUGIN_RESOURCE_H_

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tfplugin/diagnostics.h"
#include "tfplugin/value.h"

namespace tfplugin {

// The attribute kinds a schema can hold.
enum class Kind { kString, kInt, kBool, kSetOfString, kMapOfString, kSetOfBlock, kListOfBlock };

struct Attribute;
// Attribute name -> definition. Names are lower snake case.
using Schema = std::map<std::string, Attribute, std::less<>>;

// A default for a primitive attribute.
using Scalar = std::variant<std::string, int64_t, bool>;

struct Attribute {
  Kind kind = Kind::kString;
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
  bool force_new = false;
  std::optional<Scalar> default_value;
  // Environment default: the value of the first variable in env_vars that is
  // set and not empty, else env_fallback. Present when env_fallback is set.
  std::vector<std::string> env_vars;
  std::optional<Scalar> env_fallback;
  std::string description;
  // The value lives in the configuration only: a host that can take
  // write-only values (Terraform 1.11 and later) keeps it out of plans and
  // states, and so does the framework, which plans and stores it as null; a
  // callback reads it from the configuration being applied. A host that
  // cannot is refused a configuration that sets it. Never computed, never
  // defaulted.
  bool write_only = false;
  // Top-level attributes that may not be set together with this one. While
  // one of them is set, this one takes no default and is planned null, so
  // that a value it held before (its environment default, say) leaves the
  // state.
  std::vector<std::string> conflicts_with;
  // Element schema of a kSetOfBlock or kListOfBlock attribute.
  std::shared_ptr<const Schema> elem;

  // Fluent builders, so schemas read like their tables.
  static Attribute Of(Kind k) {
    Attribute a;
    a.kind = k;
    return a;
  }
  static Attribute String() { return Of(Kind::kString); }
  static Attribute Int() { return Of(Kind::kInt); }
  static Attribute Bool() { return Of(Kind::kBool); }
  static Attribute StringSet() { return Of(Kind::kSetOfString); }
  static Attribute StringMap() { return Of(Kind::kMapOfString); }
  static Attribute BlockSet(Schema element) {
    Attribute a = Of(Kind::kSetOfBlock);
    a.elem = std::make_shared<const Schema>(std::move(element));
    return a;
  }
  // A list of objects of `element`'s shape, in an order that means
  // something (the newest first): always computed, so the host sees an
  // attribute of a list of objects that a configuration reads and never
  // writes.
  static Attribute BlockList(Schema element) {
    Attribute a = Of(Kind::kListOfBlock);
    a.elem = std::make_shared<const Schema>(std::move(element));
    a.computed = true;
    return a;
  }
  Attribute Required() && {
    required = true;
    return std::move(*this);
  }
  Attribute Optional() && {
    optional = true;
    return std::move(*this);
  }
  Attribute Computed() && {
    computed = true;
    return std::move(*this);
  }
  Attribute Sensitive() && {
    sensitive = true;
    return std::move(*this);
  }
  Attribute ForceNew() && {
    force_new = true;
    return std::move(*this);
  }
  Attribute Default(Scalar v) && {
    default_value = std::move(v);
    return std::move(*this);
  }
  Attribute EnvDefault(std::vector<std::string> vars, Scalar fallback) && {
    env_vars = std::move(vars);
    env_fallback = std::move(fallback);
    return std::move(*this);
  }
  Attribute WriteOnly() && {
    write_only = true;
    return std::move(*this);
  }
  Attribute ConflictsWith(std::vector<std::string> names) && {
    conflicts_with = std::move(names);
    return std::move(*this);
  }
  Attribute Description(std::string d) && {
    description = std::move(d);
    return std::move(*this);
  }
};

// An error a callback returns. The host shows `summary` first (scripts match
// it); `detail`, when not empty, says why: the underlying cause, with every
// secret already masked.
struct CallbackError {
  std::string summary;
  std::string detail = "";
};

// What a callback ends with: success, or a failure with its error. Either way
// it may carry warnings, which the host shows beside the outcome (a wait that
// gave up, a refresh that could not check). Reads the same way round as the
// client's apihelper::Status: true on success.
class CallbackResult {
 public:
  // Success without warnings.
  CallbackResult() = default;
  // A failure. Implicit, so that a callback can `return CallbackError{...}`.
  CallbackResult(CallbackError error)  // NOLINT(google-explicit-constructor)
      : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The error of a failure; only valid when !ok().
  const CallbackError& error() const { return *error_; }

  // Adds a warning diagnostic; `attribute` may point at the setting concerned.
  CallbackResult& Warn(std::string summary, std::string detail = "",
                       AttributePath attribute = {}) & {
    warnings_.push_back(Warning(std::move(summary), std::move(detail), std::move(attribute)));
    return *this;
  }
  CallbackResult&& Warn(std::string summary, std::string detail = "",
                        AttributePath attribute = {}) && {
    return std::move(Warn(std::move(summary), std::move(detail), std::move(attribute)));
  }
  // `later`, the result of a step that ran after this one (a create's
  // closing read), with this result's warnings before its own.
  CallbackResult Then(CallbackResult later) && {
    warnings_.insert(warnings_.end(), std::make_move_iterator(later.warnings_.begin()),
                     std::make_move_iterator(later.warnings_.end()));
    later.warnings_ = std::move(warnings_);
    return later;
  }
  const Diagnostics& warnings() const { return warnings_; }

 private:
  std::optional<CallbackError> error_;
  Diagnostics warnings_;
};
inline CallbackResult Ok() { return CallbackResult(); }
inline CallbackResult Fail(std::string summary, std::string detail = "") {
  return CallbackError{std::move(summary), std::move(detail)};
}

// The data of one resource instance as a callback sees it (the prior state
// for read and delete; the planned state over the prior one for create and
// update). Not thread-safe: one callback owns it.
class ResourceData {
 public:
  virtual ~ResourceData() = default;

  // The attribute's value, or the zero value of its kind ("", 0, false, empty
  // list/map) when it is absent or null. A write-only attribute reads from
  // the configuration being applied (and reads as its zero value anywhere
  // else: in a refresh, a delete).
  virtual Value Get(std::string_view key) const = 0;
  // The value with the is-set flag: false when absent or the zero value.
  virtual std::pair<Value, bool> GetOk(std::string_view key) const = 0;
  // Typed shorthands of Get.
  std::string GetString(std::string_view key) const { return Get(key).AsString(); }
  int64_t GetInt(std::string_view key) const { return Get(key).AsInt(); }
  bool GetBool(std::string_view key) const { return Get(key).AsBool(); }
  // Set elements as a list in the framework's set order (strings sorted).
  std::vector<std::string> GetStringList(std::string_view key) const {
    return Get(key).AsStringList();
  }
  std::map<std::string, std::string> GetStringMap(std::string_view key) const {
    return Get(key).AsStringMap();
  }

  // Stores a value into the state the host keeps after this callback,
  // converted to the attribute's type (a string "5" into an integer works).
  // A key outside the schema, or a value that does not convert, is not
  // stored; the framework reports it as an error with the callback's result.
  virtual void Set(std::string_view key, Value v) = 0;
  virtual void SetId(std::string id) = 0;
  virtual std::string Id() const = 0;

  // Whether the planned value differs from the prior state's.
  virtual bool HasChange(std::string_view key) const = 0;
  // Old (prior) and new (planned) value.
  virtual std::pair<Value, Value> GetChange(std::string_view key) const = 0;

  // Partial-update mode: while on, the state stored after the callback keeps
  // the new value only of attributes marked saved; the others keep their prior
  // value. Turning it off forgets the marks.
  virtual void Partial(bool on) = 0;
  virtual void SetPartial(std::string_view key) = 0;

  // The non-empty values, planned and prior, of every sensitive string
  // attribute, and those of write-only ones: what a callback must keep out
  // of its log lines.
  virtual std::vector<std::string> SensitiveValues() const = 0;

  // Bytes the provider keeps with the instance in the host's state, beside
  // its attributes; the host neither shows nor reads them. A callback sees
  // what the state holds (empty when nothing was stored) and may replace it;
  // the new bytes are stored with the state the callback leaves.
  virtual const std::string& Private() const = 0;
  virtual void SetPrivate(std::string data) = 0;
};

// The meta value a provider's configure callback returns (for this provider a
// Config), handed to every callback.
using Meta = std::any;
using Callback = std::function<CallbackResult(ResourceData&, const Meta&)>;

// Checks a resource's configuration beyond its schema, without the meta value
// and without talking to anything. `config` is the configuration object as
// written: a value not known yet is unknown, an attribute left out is null
// (defaults are not applied). A check looks at known values only (one that
// reads several attributes waits until all of them are known) and says the
// same of the same values, because it runs more than once: each time the
// host validates the configuration (Terraform does so before the plan, when
// values given through variables or taken from other resources are still
// unknown, and again with the values it knows as it plans and as it applies
// each resource), and, for a host that does not show what those later
// validations say (Terraform before 0.15), once more at apply
// (ProviderCore::Apply). Adds warnings, or errors that stop the plan, to
// `diags`.
using Validator = std::function<void(const Value& config, Diagnostics& diags)>;

// Looks up an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Checks the provider block beyond its schema, without talking to anything.
// `config` is the block as written: a value not known yet is unknown, an
// attribute left out is null (defaults are not applied). `configuring` is
// false when the host validates the block, where only what it says itself
// should be judged (a `terraform validate` without credentials is fine), and
// true when the host configures the provider, right before resources talk
// to their service: the check may then also judge what the environment
// fills in for attributes left out (`env` is where the framework takes
// environment defaults from). An error there refuses the configuration.
using ProviderValidator = std::function<void(const Value& config, bool configuring,
                                             const EnvLookup& env, Diagnostics& diags)>;

struct Resource {
  Schema schema;
  Callback create;
  Callback read;
  Callback update;
  Callback del;
  // Optional checks beyond the schema's own. (Initialised, so that resources
  // built from a brace list of their four callbacks need not name it.)
  Validator validate = nullptr;
  // Adopts an object that exists already (`terraform import`, an import
  // block): `d` holds no state and d.Id() is the text the user gave. The
  // callback finds the object, writes every attribute it can read back and
  // sets the identifier to the object's; what it leaves unwritten is null in
  // the imported state, so the next plan takes it from the configuration.
  // The host then refreshes the state with `read`. Unset: the type offers no
  // import, and `no_import`, when given, is the error's detail (why, and
  // what to do instead).
  Callback import = nullptr;
  std::string no_import = "";
};

// A data source: an object that the configuration names and Terraform reads
// afresh for every plan, without managing it. `read` gets the configuration
// in `d` (attributes it leaves null take their defaults), looks the object
// up, writes the computed attributes and sets the identifier; a read that
// sets none fails.
struct DataSource {
  Schema schema;
  Callback read;
  // Optional checks beyond the schema's own, as for a resource.
  Validator validate = nullptr;
};

struct ProviderDef {
  Schema schema;
  std::map<std::string, Resource, std::less<>> resources;
  // Reads the provider block; returns the meta value or an error.
  std::function<std::pair<Meta, CallbackResult>(ResourceData&)> configure;
  std::map<std::string, DataSource, std::less<>> data_sources = {};
  // Optional checks of the provider block beyond its schema's own.
  ProviderValidator validate = nullptr;
};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_RESOURCE_H_
