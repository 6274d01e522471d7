/*
 * Builds, compares and converts typed values. A Type or Value is a handle on a shared const Rep or
 * Data, which the factories fill before handing it over, so copies can share it. Null and Unknown
 * make values that carry a type but no Data, which is why accessors check the state before they
 * read. Value::Compare underlies both equality and the order inside sets. Conversion walks a value
 * and the wanted type together and rebuilds the result through the same factories, so a converted
 * set is sorted and freed of duplicates again.
 */
#include "tfplugin/value.h"

#include <algorithm>
#include <utility>

#include "absl/strings/str_cat.h"
#include "tfplugin/json.h"
#include "tfplugin/str.h"

namespace tfplugin {

// ---------------------------------------------------------------- Type

struct Type::Rep {
  Kind kind = Kind::kDynamic;
  Type elem_type() const { return elem ? *elem : Type(); }
  // Null for every other kind. It has to be a pointer: a Type held by value would call Type()
  // while Type() is still building its own shared Rep.
  std::shared_ptr<const Type> elem;  // list, set, map
  Attributes attrs;                  // object
  std::vector<Type> elems;           // tuple
};

namespace {

std::shared_ptr<const Type::Rep> MakeRep(Type::Kind kind) {
  auto rep = std::make_shared<Type::Rep>();
  rep->kind = kind;
  return rep;
}

// Allocated once and never destroyed, so the reference that elem() hands out stays valid even
// while other statics are torn down at exit.
const Type& DynamicType() {
  static const Type* t = new Type();
  return *t;
}

}  // namespace

// Every dynamic type shares one Rep, built on first use. The primitive factories below do the
// same, so comparing two of them usually ends at the pointer check in operator==.
Type::Type() {
  static const std::shared_ptr<const Rep>* dyn =
      new std::shared_ptr<const Rep>(MakeRep(Kind::kDynamic));
  rep_ = *dyn;
}

Type::Type(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}

Type Type::String() {
  static const std::shared_ptr<const Rep>* r =
      new std::shared_ptr<const Rep>(MakeRep(Kind::kString));
  return Type(*r);
}
Type Type::Number() {
  static const std::shared_ptr<const Rep>* r =
      new std::shared_ptr<const Rep>(MakeRep(Kind::kNumber));
  return Type(*r);
}
Type Type::Bool() {
  static const std::shared_ptr<const Rep>* r = new std::shared_ptr<const Rep>(MakeRep(Kind::kBool));
  return Type(*r);
}
Type Type::Dynamic() { return Type(); }

namespace {
std::shared_ptr<const Type::Rep> CollectionRep(Type::Kind kind, Type elem) {
  auto rep = std::make_shared<Type::Rep>();
  rep->kind = kind;
  rep->elem = std::make_shared<const Type>(std::move(elem));
  return rep;
}
}  // namespace

Type Type::List(Type elem) { return Type(CollectionRep(Kind::kList, std::move(elem))); }
Type Type::Set(Type elem) { return Type(CollectionRep(Kind::kSet, std::move(elem))); }
Type Type::Map(Type elem) { return Type(CollectionRep(Kind::kMap, std::move(elem))); }

Type Type::Object(Attributes attrs) {
  auto rep = std::make_shared<Rep>();
  rep->kind = Kind::kObject;
  rep->attrs = std::move(attrs);
  return Type(std::move(rep));
}

Type Type::Tuple(std::vector<Type> elems) {
  auto rep = std::make_shared<Rep>();
  rep->kind = Kind::kTuple;
  rep->elems = std::move(elems);
  return Type(std::move(rep));
}

Type::Kind Type::kind() const { return rep_->kind; }

bool Type::IsPrimitive() const {
  return kind() == Kind::kString || kind() == Kind::kNumber || kind() == Kind::kBool;
}

bool Type::IsCollection() const {
  return kind() == Kind::kList || kind() == Kind::kSet || kind() == Kind::kMap;
}

// A type without an element type answers dynamic, so callers need no null check. Otherwise the
// reference points into the shared Rep and lives as long as some Type holds that Rep.
const Type& Type::elem() const { return rep_->elem ? *rep_->elem : DynamicType(); }
const Type::Attributes& Type::attrs() const { return rep_->attrs; }
const std::vector<Type>& Type::elems() const { return rep_->elems; }

// Structural equality: types built separately are equal when their kinds and nested types match.
// The pointer check first only saves the walk for shared Reps.
bool Type::operator==(const Type& o) const {
  if (rep_ == o.rep_) return true;
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::kList:
    case Kind::kSet:
    case Kind::kMap:
      return elem() == o.elem();
    case Kind::kObject:
      return attrs() == o.attrs();
    case Kind::kTuple:
      return elems() == o.elems();
    // Primitives and dynamic have no parts, so equal kinds are enough.
    default:
      return true;
  }
}

// Writes the nested form that TypeFromNode reads back: a list of objects with one string attribute
// a gives ["list",["object",{"a":"string"}]]. Value::Compare also orders types of the same kind by
// this text.
std::string Type::ToJson() const {
  switch (kind()) {
    case Kind::kString:
      return "\"string\"";
    case Kind::kNumber:
      return "\"number\"";
    case Kind::kBool:
      return "\"bool\"";
    case Kind::kDynamic:
      return "\"dynamic\"";
    case Kind::kList:
      return absl::StrCat("[\"list\",", elem().ToJson(), "]");
    case Kind::kSet:
      return absl::StrCat("[\"set\",", elem().ToJson(), "]");
    case Kind::kMap:
      return absl::StrCat("[\"map\",", elem().ToJson(), "]");
    case Kind::kObject: {
      std::string out = "[\"object\",{";
      bool first = true;
      for (const auto& [name, t] : attrs()) {
        if (!first) out.push_back(',');
        first = false;
        json::AppendQuotedBytes(&out, name);
        out.push_back(':');
        out += t.ToJson();
      }
      out += "}]";
      return out;
    }
    case Kind::kTuple: {
      std::string out = "[\"tuple\",[";
      for (size_t i = 0; i < elems().size(); ++i) {
        if (i) out.push_back(',');
        out += elems()[i].ToJson();
      }
      out += "]]";
      return out;
    }
  }
  return "\"dynamic\"";
}

namespace {

// Recursive descent over the parsed JSON: a string is a primitive or dynamic, an array is [kind,
// argument]. The first error in a nested type is returned unchanged and ends the parse.
std::expected<Type, std::string> TypeFromNode(const json::Node& n) {
  using K = json::Node::Kind;
  if (n.kind == K::kString) {
    if (n.text == "string") return Type::String();
    if (n.text == "number") return Type::Number();
    if (n.text == "bool") return Type::Bool();
    if (n.text == "dynamic") return Type::Dynamic();
    return std::unexpected("invalid type: unknown primitive type name");
  }
  // The size test must come before items[0] is read, and it also covers the reads of items[1]
  // below.
  if (n.kind != K::kArray || n.items.size() < 2 || n.items[0].kind != K::kString) {
    return std::unexpected("invalid type: expected a type name or [kind, ...]");
  }
  const std::string& kind = n.items[0].text;
  if (kind == "list" || kind == "set" || kind == "map") {
    if (n.items.size() != 2)
      return std::unexpected("invalid type: collection takes one element type");
    auto elem = TypeFromNode(n.items[1]);
    if (!elem) return elem;
    if (kind == "list") return Type::List(*elem);
    if (kind == "set") return Type::Set(*elem);
    return Type::Map(*elem);
  }
  if (kind == "object") {
    // A third element lists optional attributes; it does not change the shape.
    if (n.items.size() > 3 || n.items[1].kind != K::kObject) {
      return std::unexpected("invalid type: object takes an attribute map");
    }
    Type::Attributes attrs;
    // An object node keeps its names in `keys` and the matching values at the same index in
    // `items`. A repeated name takes the last type given.
    for (size_t i = 0; i < n.items[1].keys.size(); ++i) {
      auto t = TypeFromNode(n.items[1].items[i]);
      if (!t) return t;
      attrs.insert_or_assign(n.items[1].keys[i], std::move(*t));
    }
    return Type::Object(std::move(attrs));
  }
  if (kind == "tuple") {
    if (n.items.size() != 2 || n.items[1].kind != K::kArray) {
      return std::unexpected("invalid type: tuple takes a list of element types");
    }
    std::vector<Type> elems;
    for (const auto& item : n.items[1].items) {
      auto t = TypeFromNode(item);
      if (!t) return t;
      elems.push_back(std::move(*t));
    }
    return Type::Tuple(std::move(elems));
  }
  return std::unexpected("invalid type: unknown type kind");
}

}  // namespace

std::expected<Type, std::string> Type::FromJson(std::string_view text) {
  auto node = json::Parse(text);
  if (!node) return std::unexpected(node.error());
  return TypeFromNode(*node);
}

std::expected<Type, std::string> Type::FromJsonNode(const json::Node& node) {
  return TypeFromNode(node);
}

// Short wording for error messages: collections name their element type, as in "list of string",
// while objects and tuples leave out their contents.
std::string Type::FriendlyName() const {
  switch (kind()) {
    case Kind::kString:
      return "string";
    case Kind::kNumber:
      return "number";
    case Kind::kBool:
      return "bool";
    case Kind::kDynamic:
      return "dynamic";
    case Kind::kList:
      return absl::StrCat("list of ", elem().FriendlyName());
    case Kind::kSet:
      return absl::StrCat("set of ", elem().FriendlyName());
    case Kind::kMap:
      return absl::StrCat("map of ", elem().FriendlyName());
    case Kind::kObject:
      return "object";
    case Kind::kTuple:
      return "tuple";
  }
  return "dynamic";
}

// ---------------------------------------------------------------- Value

struct Value::Data {
  std::string str;
  Number num;
  bool boolean = false;
  Elements elems;    // list, set, tuple
  Attributes attrs;  // map, object
};

namespace {
// Shared empty containers let AsList and AsMap return a reference even when a value has no Data.
const Value::Elements& EmptyElements() {
  static const Value::Elements* e = new Value::Elements();
  return *e;
}
const Value::Attributes& EmptyAttributes() {
  static const Value::Attributes* a = new Value::Attributes();
  return *a;
}
}  // namespace

Value::Value() = default;

Value::Value(Type type, State state, std::shared_ptr<const Data> data)
    : type_(std::move(type)), state_(state), data_(std::move(data)) {}

Value Value::Null(Type type) { return Value(std::move(type), State::kNull, nullptr); }
Value Value::Unknown(Type type) { return Value(std::move(type), State::kUnknown, nullptr); }

Value Value::String(std::string s) {
  auto d = std::make_shared<Data>();
  // Strings are made valid UTF-8 here, once, so that set order, duplicate
  // removal and comparisons see the same text that goes on the wire. The host
  // sends valid UTF-8 only, so a value of the configuration passes unchanged
  // and a plan never differs from what the apply returns for it; only text
  // the provider took from elsewhere (the cluster) changes, and it changes
  // alike in every plan, apply and read.
  d->str = ValidUtf8(std::move(s));
  return Value(Type::String(), State::kKnown, std::move(d));
}

Value Value::Int(int64_t v) { return Num(Number::FromInt(v)); }

Value Value::Num(Number n) {
  auto d = std::make_shared<Data>();
  d->num = std::move(n);
  return Value(Type::Number(), State::kKnown, std::move(d));
}

Value Value::Bool(bool b) {
  auto d = std::make_shared<Data>();
  d->boolean = b;
  return Value(Type::Bool(), State::kKnown, std::move(d));
}

Value Value::List(Type elem, Elements elements) {
  auto d = std::make_shared<Data>();
  d->elems = std::move(elements);
  return Value(Type::List(std::move(elem)), State::kKnown, std::move(d));
}

// Sorting comes first because std::unique drops only adjacent equals; both steps rest on Compare,
// so they agree on what is equal. "b", "a", "b" becomes "a", "b", and the order in which the
// caller listed the elements no longer affects equality.
Value Value::Set(Type elem, Elements elements) {
  std::sort(elements.begin(), elements.end(),
            [](const Value& a, const Value& b) { return Compare(a, b) < 0; });
  elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
  auto d = std::make_shared<Data>();
  d->elems = std::move(elements);
  return Value(Type::Set(std::move(elem)), State::kKnown, std::move(d));
}

Value Value::Map(Type elem, std::map<std::string, Value> elements) {
  auto d = std::make_shared<Data>();
  // Two keys can become equal once invalid bytes are replaced; emplace then keeps the one that
  // came first in the input map's order.
  for (auto& [key, v] : elements) d->attrs.emplace(ValidUtf8(key), std::move(v));
  return Value(Type::Map(std::move(elem)), State::kKnown, std::move(d));
}

// The object's type is derived from its values, so a null attribute must already carry the right
// type. ObjectOf is the choice when the type is given from outside.
Value Value::Object(Attributes attrs) {
  Type::Attributes types;
  // Has to run before `attrs` is moved into the Data below.
  for (const auto& [name, v] : attrs) types.emplace(name, v.type());
  auto d = std::make_shared<Data>();
  d->attrs = std::move(attrs);
  return Value(Type::Object(std::move(types)), State::kKnown, std::move(d));
}

// Goes by the attributes of `type`, not by those passed in: a missing one becomes a typed null and
// an extra one is dropped without an error. With type {a, b} and values for a and c, the result
// holds a and a null b. The values' own types are not checked here.
Value Value::ObjectOf(const Type& type, Attributes attrs) {
  auto d = std::make_shared<Data>();
  for (const auto& [name, t] : type.attrs()) {
    auto it = attrs.find(name);
    d->attrs.emplace(name, it != attrs.end() ? std::move(it->second) : Null(t));
  }
  return Value(type, State::kKnown, std::move(d));
}

Value Value::Tuple(Elements elements) {
  std::vector<Type> types;
  for (const auto& v : elements) types.push_back(v.type());
  auto d = std::make_shared<Data>();
  d->elems = std::move(elements);
  return Value(Type::Tuple(std::move(types)), State::kKnown, std::move(d));
}

// Ends up sorted and without repeats because it goes through Set, whereas StringList keeps the
// given order and duplicates.
Value Value::StringSet(std::vector<std::string> elements) {
  Elements vs;
  for (auto& s : elements) vs.push_back(String(std::move(s)));
  return Set(Type::String(), std::move(vs));
}

Value Value::StringList(std::vector<std::string> elements) {
  Elements vs;
  for (auto& s : elements) vs.push_back(String(std::move(s)));
  return List(Type::String(), std::move(vs));
}

// String repairs invalid UTF-8 in the values and Map does so in the keys.
Value Value::StringMap(std::map<std::string, std::string> elements) {
  std::map<std::string, Value> vs;
  for (auto& [k, s] : elements) vs.emplace(k, String(std::move(s)));
  return Map(Type::String(), std::move(vs));
}

// The first block supplies the element type, so all blocks are expected to have the same
// attributes and types. With no blocks, the element type is an object without attributes.
Value Value::BlockSet(std::vector<Attributes> blocks) {
  Elements elems;
  for (auto& b : blocks) elems.push_back(Object(std::move(b)));
  Type elem = elems.empty() ? Type::Object({}) : elems.front().type();
  return Set(std::move(elem), std::move(elems));
}

// Looks for an unknown at any depth; null counts as known. Both containers are walked without
// asking for the kind, since a value fills at most one of them.
bool Value::IsWhollyKnown() const {
  if (state_ == State::kUnknown) return false;
  if (state_ == State::kNull) return true;
  for (const auto& e : data_->elems) {
    if (!e.IsWhollyKnown()) return false;
  }
  for (const auto& [k, e] : data_->attrs) {
    if (!e.IsWhollyKnown()) return false;
  }
  return true;
}

// Null, unknown and non-primitive values all give "", so a caller that must tell them from an
// empty string has to check the state and type first.
std::string Value::AsString() const {
  if (state_ != State::kKnown) return "";
  switch (type_.kind()) {
    case Type::Kind::kString:
      return data_->str;
    case Type::Kind::kNumber:
      return data_->num.ToString();
    case Type::Kind::kBool:
      return data_->boolean ? "true" : "false";
    default:
      return "";
  }
}

Number Value::AsNumber() const {
  if (state_ != State::kKnown) return Number();
  if (type_.kind() == Type::Kind::kNumber) return data_->num;
  // Text that does not parse as a number gives the default Number, the same answer as for null and
  // unknown.
  if (type_.kind() == Type::Kind::kString) return Number::Parse(data_->str).value_or(Number());
  return Number();
}

int64_t Value::AsInt() const { return AsNumber().ToInt64Lossy(); }

bool Value::AsBool() const {
  if (state_ != State::kKnown) return false;
  if (type_.kind() == Type::Kind::kBool) return data_->boolean;
  // Only the exact text "true" counts; any other string, such as "True" or "1", is false.
  if (type_.kind() == Type::Kind::kString) return data_->str == "true";
  return false;
}

std::vector<std::string> Value::AsStringList() const {
  std::vector<std::string> out;
  for (const auto& e : AsList()) out.push_back(e.AsString());
  return out;
}

std::map<std::string, std::string> Value::AsStringMap() const {
  std::map<std::string, std::string> out;
  for (const auto& [k, e] : AsMap()) out.emplace(k, e.AsString());
  return out;
}

// The reference points into the shared Data, so it must not outlive the last Value that holds it.
// A known value of another kind, a map for instance, gives an empty list.
const Value::Elements& Value::AsList() const {
  if (state_ != State::kKnown) return EmptyElements();
  return data_->elems;
}

const Value::Attributes& Value::AsMap() const {
  if (state_ != State::kKnown) return EmptyAttributes();
  return data_->attrs;
}

// Decided by the type before the state: an attribute of a null or unknown object is itself null or
// unknown, with its declared type. A name that the type lacks, or a value that is not an object,
// gives a default Value.
Value Value::GetAttr(std::string_view name) const {
  if (type_.kind() != Type::Kind::kObject) return Value();
  auto t = type_.attrs().find(name);
  if (t == type_.attrs().end()) return Value();
  if (state_ == State::kNull) return Null(t->second);
  if (state_ == State::kUnknown) return Unknown(t->second);
  auto it = data_->attrs.find(name);
  return it != data_->attrs.end() ? it->second : Null(t->second);
}

size_t Value::Length() const {
  if (state_ != State::kKnown) return 0;
  // At most one container is filled, so the sum is the element count; a known primitive gives 0.
  return data_->elems.size() + data_->attrs.size();
}

Value Value::WithAttr(std::string_view name, Value v) const {
  if (type_.kind() != Type::Kind::kObject || state_ != State::kKnown) return *this;
  // Other Values may share this Data, so the change goes into a copy. The copied attributes still
  // share their own Data with the originals.
  auto d = std::make_shared<Data>(*data_);
  d->attrs.insert_or_assign(std::string(name), std::move(v));
  return Value(type_, State::kKnown, std::move(d));
}

bool Value::operator==(const Value& o) const { return Compare(*this, o) == 0; }

// The ordering behind operator== and Set, returning a negative, zero or positive number. It
// compares state first, then type, then contents, so values of different types are never equal,
// even when both are null.
int Value::Compare(const Value& a, const Value& b) {
  // Known values sort before null, and null before unknown.
  auto rank = [](const Value& v) {
    return v.state_ == State::kKnown ? 0 : v.state_ == State::kNull ? 1 : 2;
  };
  if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
  if (!(a.type_ == b.type_)) {
    if (a.type_.kind() != b.type_.kind()) return a.type_.kind() < b.type_.kind() ? -1 : 1;
    // Same kind but different parts, such as list of string against list of number: the JSON text
    // gives a repeatable order.
    int c = a.type_.ToJson().compare(b.type_.ToJson());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // Both states are equal here, so two nulls or two unknowns of one type are equal. This also
  // keeps the code below from dereferencing missing Data.
  if (a.state_ != State::kKnown) return 0;
  if (a.data_ == b.data_) return 0;
  const Data& x = *a.data_;
  const Data& y = *b.data_;
  switch (a.type_.kind()) {
    case Type::Kind::kString: {
      int c = x.str.compare(y.str);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case Type::Kind::kNumber:
      return x.num.Compare(y.num);
    case Type::Kind::kBool:
      return x.boolean == y.boolean ? 0 : x.boolean ? 1 : -1;
    case Type::Kind::kList:
    case Type::Kind::kSet:
    case Type::Kind::kTuple: {
      // Lexicographic: the first differing element decides, so [1, 9] sorts before [2]. If one is
      // a prefix of the other, the shorter sorts first, as [1] before [1, 2].
      size_t n = std::min(x.elems.size(), y.elems.size());
      for (size_t i = 0; i < n; ++i) {
        if (int c = Compare(x.elems[i], y.elems[i])) return c;
      }
      return x.elems.size() == y.elems.size() ? 0 : x.elems.size() < y.elems.size() ? -1 : 1;
    }
    case Type::Kind::kMap:
    case Type::Kind::kObject: {
      auto i = x.attrs.begin();
      auto j = y.attrs.begin();
      // Walks both containers in step. At each position the key is compared before the value, so
      // {a: 5} sorts before {b: 1}; when one side runs out first, it is the smaller.
      for (; i != x.attrs.end() && j != y.attrs.end(); ++i, ++j) {
        if (int c = i->first.compare(j->first)) return c < 0 ? -1 : 1;
        if (int c = Compare(i->second, j->second)) return c;
      }
      if (i == x.attrs.end() && j == y.attrs.end()) return 0;
      return i == x.attrs.end() ? -1 : 1;
    }
    case Type::Kind::kDynamic:
      return 0;
  }
  return 0;
}

// ---------------------------------------------------------------- helpers

Value UnknownsToNull(const Value& v) {
  if (!v.IsKnown()) return Value::Null(v.type());
  if (v.IsNull() || v.IsWhollyKnown()) return v;
  const Type& t = v.type();
  switch (t.kind()) {
    case Type::Kind::kList:
    case Type::Kind::kSet:
    case Type::Kind::kTuple: {
      Value::Elements out;
      for (const auto& e : v.AsList()) out.push_back(UnknownsToNull(e));
      if (t.kind() == Type::Kind::kList) return Value::List(t.elem(), std::move(out));
      // Rebuilt through Set because new nulls can change the order or coincide: "a", null and
      // unknown become "a" and a single null.
      if (t.kind() == Type::Kind::kSet) return Value::Set(t.elem(), std::move(out));
      return Value::Tuple(std::move(out));
    }
    case Type::Kind::kMap: {
      std::map<std::string, Value> out;
      for (const auto& [k, e] : v.AsMap()) out.emplace(k, UnknownsToNull(e));
      return Value::Map(t.elem(), std::move(out));
    }
    case Type::Kind::kObject: {
      Value::Attributes out;
      for (const auto& [k, e] : v.AsMap()) out.emplace(k, UnknownsToNull(e));
      // ObjectOf keeps the declared type, where Object would derive one from the values.
      return Value::ObjectOf(t, std::move(out));
    }
    default:
      return v;
  }
}

namespace {

// The path is left out at the top level, giving "number required"; deeper down it leads, as in
// "ports[1]: number required".
std::unexpected<std::string> ConvertError(const std::string& path, const Type& want) {
  if (path.empty()) return std::unexpected(absl::StrCat(want.FriendlyName(), " required"));
  return std::unexpected(absl::StrCat(path, ": ", want.FriendlyName(), " required"));
}

// Converts recursively and stops at the first part that does not fit. `path` serves only the error
// text and grows on the way down: [i] for elements, ["key"] for map entries and .name for object
// attributes.
std::expected<Value, std::string> ConvertAt(const Value& v, const Type& want,
                                            const std::string& path) {
  // A dynamic target accepts anything, and the value keeps its own concrete type.
  if (want.kind() == Type::Kind::kDynamic || v.type() == want) return v;
  // Null and unknown have no contents to check, so they take on the wanted type whatever their old
  // one was.
  if (v.IsNull()) return Value::Null(want);
  if (!v.IsKnown()) return Value::Unknown(want);
  const Type::Kind from = v.type().kind();
  switch (want.kind()) {
    case Type::Kind::kString:
      if (from == Type::Kind::kNumber || from == Type::Kind::kBool)
        return Value::String(v.AsString());
      return ConvertError(path, want);
    case Type::Kind::kNumber:
      if (from == Type::Kind::kString) {
        if (auto n = Number::Parse(v.AsString())) return Value::Num(*n);
      }
      return ConvertError(path, want);
    case Type::Kind::kBool:
      // Only these two spellings convert. Unlike AsBool, which reads other text as false, this
      // reports an error.
      if (from == Type::Kind::kString && (v.AsString() == "true" || v.AsString() == "false")) {
        return Value::Bool(v.AsString() == "true");
      }
      return ConvertError(path, want);
    case Type::Kind::kList:
    case Type::Kind::kSet: {
      if (from != Type::Kind::kList && from != Type::Kind::kSet && from != Type::Kind::kTuple) {
        return ConvertError(path, want);
      }
      Value::Elements out;
      size_t i = 0;
      for (const auto& e : v.AsList()) {
        auto c = ConvertAt(e, want.elem(), absl::StrCat(path, "[", i++, "]"));
        if (!c) return c;
        out.push_back(std::move(*c));
      }
      if (want.kind() == Type::Kind::kList) return Value::List(want.elem(), std::move(out));
      // Elements that differ before conversion can merge here: the tuple [true, "true"] converted
      // to a set of string has one element.
      return Value::Set(want.elem(), std::move(out));
    }
    case Type::Kind::kTuple: {
      // Sets are refused because their elements have no positions of their own, and the lengths
      // must match since each position has its own type.
      if ((from != Type::Kind::kList && from != Type::Kind::kTuple) ||
          v.AsList().size() != want.elems().size()) {
        return ConvertError(path, want);
      }
      Value::Elements out;
      for (size_t i = 0; i < want.elems().size(); ++i) {
        auto c = ConvertAt(v.AsList()[i], want.elems()[i], absl::StrCat(path, "[", i, "]"));
        if (!c) return c;
        out.push_back(std::move(*c));
      }
      // The type is derived from the converted elements, so a slot wanted as dynamic ends up with
      // the concrete type of its element.
      return Value::Tuple(std::move(out));
    }
    case Type::Kind::kMap: {
      if (from != Type::Kind::kMap && from != Type::Kind::kObject) return ConvertError(path, want);
      std::map<std::string, Value> out;
      for (const auto& [k, e] : v.AsMap()) {
        auto c = ConvertAt(e, want.elem(), absl::StrCat(path, "[\"", k, "\"]"));
        if (!c) return c;
        out.emplace(k, std::move(*c));
      }
      return Value::Map(want.elem(), std::move(out));
    }
    case Type::Kind::kObject: {
      if (from != Type::Kind::kMap && from != Type::Kind::kObject) return ConvertError(path, want);
      Value::Attributes out;
      for (const auto& [k, e] : v.AsMap()) {
        auto t = want.attrs().find(k);
        std::string sub = path.empty() ? k : absl::StrCat(path, ".", k);
        // An attribute the type does not know is an error here, because ObjectOf would drop it
        // silently. Wanted attributes that are absent from `v` are filled in there as nulls.
        if (t == want.attrs().end())
          return std::unexpected(absl::StrCat(sub, ": unsupported attribute"));
        auto c = ConvertAt(e, t->second, sub);
        if (!c) return c;
        out.emplace(k, std::move(*c));
      }
      return Value::ObjectOf(want, std::move(out));
    }
    case Type::Kind::kDynamic:
      return v;
  }
  return ConvertError(path, want);
}

}  // namespace

std::expected<Value, std::string> ConformTo(const Value& v, const Type& type,
                                            const std::string& path) {
  if (v.type() == type) return v;
  // Converts with an empty path, so `path` is put in front as a whole: "spec" and an error at a[0]
  // give "spec: a[0]: number required".
  auto c = Convert(v, type);
  if (!c) return std::unexpected(absl::StrCat(path.empty() ? "" : path + ": ", c.error()));
  return c;
}

std::expected<Value, std::string> Convert(const Value& v, const Type& type) {
  return ConvertAt(v, type, "");
}

Value ZeroValue(const Type& type) {
  switch (type.kind()) {
    case Type::Kind::kString:
      return Value::String("");
    case Type::Kind::kNumber:
      return Value::Int(0);
    case Type::Kind::kBool:
      return Value::Bool(false);
    case Type::Kind::kList:
      return Value::List(type.elem(), {});
    case Type::Kind::kSet:
      return Value::Set(type.elem(), {});
    case Type::Kind::kMap:
      return Value::Map(type.elem(), {});
    // Objects, tuples and dynamic have no natural zero, so they get a null of the type.
    default:
      return Value::Null(type);
  }
}

}  // namespace tfplugin
