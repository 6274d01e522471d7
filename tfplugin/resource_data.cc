/*
 * Layers a callback's writes over the planned and prior values of one resource instance and builds
 * from them the state to keep. A read takes the configuration for write-only attributes, otherwise
 * what the callback wrote, otherwise the plan, or the prior state when there is no plan. Writes
 * are converted on entry, and one that fails leaves only an error message. State() belongs after
 * the callback, since it folds the identifier, the writes and the partial marks into one object.
 */
#include "tfplugin/resource_data.h"

#include "absl/strings/str_cat.h"
#include "tfplugin/schema.h"
#include "tfplugin/str.h"

namespace tfplugin {

ResourceDataImpl::ResourceDataImpl(const Schema& schema, Value prior, Value planned,
                                   std::string private_data, Value config)
    : schema_(schema),
      type_(BlockType(schema)),
      prior_(std::move(prior)),
      planned_(std::move(planned)),
      config_(std::move(config)),
      private_(std::move(private_data)) {
  // Typed nulls, so that attribute reads of an absent state keep their types.
  if (prior_.IsNull()) prior_ = Value::Null(type_);
  if (planned_.IsNull()) planned_ = Value::Null(type_);
  if (config_.IsNull()) config_ = Value::Null(type_);
}

const Attribute* ResourceDataImpl::Find(std::string_view key) const {
  auto it = schema_.find(key);
  return it == schema_.end() ? nullptr : &it->second;
}

// May return null or unknown, which Get and GetOk turn into zero values. With a plan present, an
// attribute planned as null stays null and does not fall back to the prior state.
Value ResourceDataImpl::Current(std::string_view key) const {
  if (key == "id") return Value::String(Id());
  if (const Attribute* a = Find(key); a != nullptr && a->write_only) return config_.GetAttr(key);
  if (auto it = written_.find(key); it != written_.end()) return it->second;
  return planned_.IsNull() ? prior_.GetAttr(key) : planned_.GetAttr(key);
}

Value ResourceDataImpl::ZeroFilled(std::string_view key, const Value& v) const {
  if (!v.IsNull() && v.IsKnown()) return v;
  const Attribute* a = Find(key);
  return a ? ZeroValue(AttributeType(*a)) : Value::Null(Type::Dynamic());
}

Value ResourceDataImpl::Get(std::string_view key) const { return ZeroFilled(key, Current(key)); }

std::pair<Value, bool> ResourceDataImpl::GetOk(std::string_view key) const {
  Value v = Current(key);
  bool set = !v.IsNull() && v.IsKnown();
  if (set) {
    const Type& t = v.type();
    // An empty collection counts as unset, and so does a scalar equal to its zero: a planned 0
    // gives {0, false}.
    set = t.IsCollection() ? v.Length() > 0 : !(v == ZeroValue(t));
  }
  return {ZeroFilled(key, v), set};
}

void ResourceDataImpl::Set(std::string_view key, Value v) {
  if (key == "id") {
    SetId(v.AsString());
    return;
  }
  const Attribute* a = Find(key);
  if (a == nullptr) {
    errors_.push_back(
        absl::StrCat("cannot set \"", Sv(key), "\": the resource has no such attribute"));
    return;
  }
  auto converted = Convert(v, AttributeType(*a));
  if (!converted) {
    errors_.push_back(absl::StrCat("cannot set \"", Sv(key), "\": ", converted.error()));
    return;
  }
  written_.insert_or_assign(std::string(key), std::move(*converted));
}

void ResourceDataImpl::SetId(std::string id) { id_ = std::move(id); }

std::string ResourceDataImpl::Id() const {
  // An identifier set to "" still wins over the base value, so a callback can clear it and make
  // State() return null.
  if (id_) return *id_;
  const Value& base = planned_.IsNull() ? prior_ : planned_;
  return base.GetAttr("id").AsString();
}

bool ResourceDataImpl::HasChange(std::string_view key) const {
  if (planned_.IsNull()) return false;
  Value now = planned_.GetAttr(key);
  // Tested before zero-filling, which would turn an unknown into "" and make it look equal to an
  // absent prior value.
  if (!now.IsKnown()) return true;
  return !(ZeroFilled(key, prior_.GetAttr(key)) == ZeroFilled(key, now));
}

std::pair<Value, Value> ResourceDataImpl::GetChange(std::string_view key) const {
  Value old = ZeroFilled(key, prior_.GetAttr(key));
  Value now = planned_.IsNull() ? old : ZeroFilled(key, planned_.GetAttr(key));
  return {old, now};
}

void ResourceDataImpl::Partial(bool on) {
  partial_ = on;
  if (!on) saved_.clear();
}

void ResourceDataImpl::SetPartial(std::string_view key) {
  if (partial_) saved_.emplace(key);
}

std::vector<std::string> ResourceDataImpl::SensitiveValues() const {
  std::vector<std::string> out;
  for (const auto& [key, a] : schema_) {
    if (!(a.sensitive || a.write_only) || a.kind != Kind::kString) continue;
    // Both values are needed: when a secret changes from "a" to "b", either may turn up in a log
    // line.
    for (const Value& v : {Current(key), prior_.GetAttr(key)}) {
      std::string text = v.AsString();
      if (!text.empty()) out.push_back(std::move(text));
    }
  }
  return out;
}

Value ResourceDataImpl::State() const {
  const std::string id = Id();
  if (id.empty()) return Value::Null(type_);
  const Value& base = planned_.IsNull() ? prior_ : planned_;
  Value::Attributes attrs;
  for (const auto& [name, a] : schema_) {
    if (name == "id") continue;
    Value v;
    if (a.write_only) {
      v = Value::Null(AttributeType(a));
    } else if (partial_ && !saved_.contains(name)) {
      // Unsaved attributes lose even values the callback wrote: prior "a" and written "b" store
      // "a".
      v = prior_.GetAttr(name);
    } else if (auto it = written_.find(name); it != written_.end()) {
      v = it->second;
    } else {
      v = base.GetAttr(name);
    }
    attrs.emplace(name, std::move(v));
  }
  attrs.emplace("id", Value::String(id));
  // A planned unknown that the callback never wrote is stored as null.
  return NormalizeBlocks(schema_, UnknownsToNull(Value::ObjectOf(type_, std::move(attrs))));
}

}  // namespace tfplugin
