// The framework's ResourceData: three layers over one object type, the prior
// state, the planned state and the values the callback wrote, plus the
// identifier and the partial-update marks.
#ifndef TRELVANE_TFPLUGIN_RESOURCE_DATA_H_
#define TRELVANE_TFPLUGIN_RESOURCE_DATA_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tfplugin/resource.h"
#include "tfplugin/value.h"

namespace tfplugin {

class ResourceDataImpl final : public ResourceData {
 public:
  // `schema` must outlive this object and include `id`. `prior` and
  // `planned` are objects of BlockType(schema) or null; reads see the
  // planned state when it is not null, else the prior state. `private_data`
  // is what the host keeps of the instance beside its state. `config`, the
  // configuration being applied (or null), is where reads of write-only
  // attributes come from.
  ResourceDataImpl(const Schema& schema, Value prior, Value planned, std::string private_data = "",
                   Value config = Value());

  Value Get(std::string_view key) const override;
  std::pair<Value, bool> GetOk(std::string_view key) const override;
  // Converts the value to the attribute's type. A key outside the schema or
  // a value that does not convert is not stored; the problem is recorded in
  // errors() and reported to the host with the callback's result.
  void Set(std::string_view key, Value v) override;
  void SetId(std::string id) override;
  std::string Id() const override;
  bool HasChange(std::string_view key) const override;
  std::pair<Value, Value> GetChange(std::string_view key) const override;
  void Partial(bool on) override;
  void SetPartial(std::string_view key) override;
  std::vector<std::string> SensitiveValues() const override;
  const std::string& Private() const override { return private_; }
  void SetPrivate(std::string data) override { private_ = std::move(data); }

  // The state the host stores after the callback: null when the identifier
  // is empty; otherwise every attribute from the written values over the
  // planned (or prior) state, except that in partial mode unmarked attributes
  // keep their prior value. Unknowns become null; absent blocks become empty;
  // write-only attributes are null, whatever was written into them.
  Value State() const;
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  // The value a read sees, before the zero-value rule.
  Value Current(std::string_view key) const;
  // The attribute's zero value when `v` is null or unknown.
  Value ZeroFilled(std::string_view key, const Value& v) const;
  const Attribute* Find(std::string_view key) const;

  const Schema& schema_;
  Type type_;
  Value prior_;
  Value planned_;
  Value config_;
  std::map<std::string, Value, std::less<>> written_;
  std::optional<std::string> id_;
  bool partial_ = false;
  std::set<std::string, std::less<>> saved_;
  std::vector<std::string> errors_;
  std::string private_;
};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_RESOURCE_DATA_H_
