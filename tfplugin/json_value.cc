/*
 * Converts between JSON text and typed values by walking the expected type and the data side by
 * side. Decoding parses the whole text into a tree of nodes, which FromNode then turns into
 * values; encoding has Write append text straight to one output string. Both walks carry a path
 * that grows with each nested element and is put in front of the error message. A dynamic type is
 * the one case where the data brings its own type, so both walks switch to that type there. An
 * error from a nested call ends the walk and goes up unchanged.
 */
#include "tfplugin/json_value.h"

#include <map>

#include "absl/strings/str_cat.h"
#include "tfplugin/json.h"
#include "tfplugin/str.h"

namespace tfplugin {
namespace {

using K = json::Node::Kind;
using Result = std::expected<Value, std::string>;

// At the root the path is still empty, so the word "value" takes its place: "value: an object is
// required".
std::unexpected<std::string> Err(const std::string& path, std::string_view what) {
  return std::unexpected(absl::StrCat(path.empty() ? "value" : path, ": ", Sv(what)));
}

// Leaves out the dot at the root: "" and "rule" give "rule", while "rule[0]" and "port" give
// "rule[0].port".
std::string JoinAttr(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : absl::StrCat(path, ".", Sv(name));
}

// Recursion here needs no depth counter: each nested call moves to a child of `n`, and the parser
// has already bounded the depth of the tree.
Result FromNode(const json::Node& n, const Type& type, const std::string& path,
                const JsonDecodeOptions& opt) {
  // Tested before the type, so null fits every type, even a dynamic one without its wrapper
  // object. The result is a null of the expected type.
  if (n.kind == K::kNull) return Value::Null(type);
  switch (type.kind()) {
    case Type::Kind::kString:
      // For a number node `text` is the source text, so 1.50 becomes the string "1.50" with its
      // last zero.
      if (n.kind == K::kString || n.kind == K::kNumber) return Value::String(n.text);
      if (n.kind == K::kBool) return Value::String(n.boolean ? "true" : "false");
      return Err(path, "a string is required");
    case Type::Kind::kNumber:
      if (n.kind == K::kNumber || n.kind == K::kString) {
        // Literals and strings share one parser: "42" in quotes gives 42, and "eighty" drops to
        // the error below.
        if (auto num = Number::Parse(n.text)) return Value::Num(*num);
      }
      return Err(path, "a number is required");
    case Type::Kind::kBool:
      if (n.kind == K::kBool) return Value::Bool(n.boolean);
      // Just these two spellings convert; "True", "1" or the number 1 are refused.
      if (n.kind == K::kString && (n.text == "true" || n.text == "false"))
        return Value::Bool(n.text == "true");
      return Err(path, "a bool is required");
    case Type::Kind::kList:
    case Type::Kind::kSet:
    case Type::Kind::kTuple: {
      if (n.kind != K::kArray) return Err(path, "an array is required");
      // Has to come before the loop, which indexes the tuple's element types by position in the
      // input.
      if (type.kind() == Type::Kind::kTuple && n.items.size() != type.elems().size()) {
        return Err(path, absl::StrCat("a tuple of ", type.elems().size(), " elements is required"));
      }
      Value::Elements elems;
      for (size_t i = 0; i < n.items.size(); ++i) {
        const Type& et = type.kind() == Type::Kind::kTuple ? type.elems()[i] : type.elem();
        auto e = FromNode(n.items[i], et, absl::StrCat(path, "[", i, "]"), opt);
        if (!e) return e;
        elems.push_back(std::move(*e));
      }
      if (type.kind() == Type::Kind::kList) return Value::List(type.elem(), std::move(elems));
      if (type.kind() == Type::Kind::kSet) return Value::Set(type.elem(), std::move(elems));
      return Value::Tuple(std::move(elems));
    }
    case Type::Kind::kMap: {
      if (n.kind != K::kObject) return Err(path, "an object is required");
      std::map<std::string, Value> elems;
      // `keys` and `items` are parallel, so one index serves both.
      for (size_t i = 0; i < n.keys.size(); ++i) {
        auto e =
            FromNode(n.items[i], type.elem(), absl::StrCat(path, "[\"", n.keys[i], "\"]"), opt);
        if (!e) return e;
        // A repeated key keeps its last value, in line with Node::Find, but the earlier values
        // must still decode without error.
        elems.insert_or_assign(n.keys[i], std::move(*e));
      }
      return Value::Map(type.elem(), std::move(elems));
    }
    case Type::Kind::kObject: {
      if (n.kind != K::kObject) return Err(path, "an object is required");
      Value::Attributes attrs;
      for (size_t i = 0; i < n.keys.size(); ++i) {
        std::string sub = JoinAttr(path, n.keys[i]);
        auto t = type.attrs().find(n.keys[i]);
        if (t == type.attrs().end()) {
          // The skipped member's value is not looked at, so it may have any shape.
          if (opt.ignore_unknown_attributes) continue;
          return Err(sub, "unsupported attribute");
        }
        auto e = FromNode(n.items[i], t->second, sub, opt);
        if (!e) return e;
        attrs.insert_or_assign(n.keys[i], std::move(*e));
      }
      // Attributes absent from the input are not in `attrs`; they read as null in the finished
      // object, which is built from the full type.
      return Value::ObjectOf(type, std::move(attrs));
    }
    case Type::Kind::kDynamic: {
      // Both pointers stay null for anything but an object, so one test below covers a wrong kind
      // and a missing member.
      const json::Node* tn = n.kind == K::kObject ? n.Find("type") : nullptr;
      const json::Node* vn = n.kind == K::kObject ? n.Find("value") : nullptr;
      if (!tn || !vn)
        return Err(path, "a {\"value\", \"type\"} object is required for a dynamic value");
      // The type must be known before the value can be read; their order in the text is free,
      // since the tree is already complete.
      auto t = Type::FromJsonNode(*tn);
      if (!t) return Err(path, t.error());
      // Passing `path` on unchanged keeps the wrapper out of error messages.
      return FromNode(*vn, *t, path, opt);
    }
  }
  return Err(path, "unsupported type");
}

// May leave half-written text in `out` when it fails, so callers must drop the buffer on error.
std::expected<void, std::string> Write(const Value& in, const Type& type, const std::string& path,
                                       std::string* out) {
  // Comes before the dynamic case, so a null is written bare and its own type is not recorded.
  if (in.IsNull()) {
    out->append("null");
    return {};
  }
  if (!in.IsKnown()) return Err(path, "an unknown value cannot be written as JSON");
  if (type.kind() == Type::Kind::kDynamic) {
    // Without this exit the call below would pass a dynamic type again and recurse without end.
    if (in.type().kind() == Type::Kind::kDynamic) {
      out->append("null");
      return {};
    }
    out->append("{\"value\":");
    auto r = Write(in, in.type(), path, out);
    if (!r) return r;
    absl::StrAppend(out, ",\"type\":", in.type().ToJson(), "}");
    return {};
  }
  // The accessors below are picked by `type`, not by the value's own type, so the value has to be
  // converted to it first.
  auto conformed = ConformTo(in, type, path);
  if (!conformed) return std::unexpected(std::move(conformed).error());
  const Value& v = *conformed;
  switch (type.kind()) {
    case Type::Kind::kString:
      json::AppendQuotedBytes(out, v.AsString());
      return {};
    case Type::Kind::kNumber:
      if (v.AsNumber().IsInfinite())
        return Err(path, "an infinite number cannot be written as JSON");
      out->append(v.AsNumber().ToString());
      return {};
    case Type::Kind::kBool:
      out->append(v.AsBool() ? "true" : "false");
      return {};
    case Type::Kind::kList:
    case Type::Kind::kSet:
    case Type::Kind::kTuple: {
      out->push_back('[');
      const auto& elems = v.AsList();
      for (size_t i = 0; i < elems.size(); ++i) {
        if (i) out->push_back(',');
        const Type& et = type.kind() == Type::Kind::kTuple ? type.elems()[i] : type.elem();
        auto r = Write(elems[i], et, absl::StrCat(path, "[", i, "]"), out);
        if (!r) return r;
      }
      out->push_back(']');
      return {};
    }
    case Type::Kind::kMap: {
      out->push_back('{');
      bool first = true;
      for (const auto& [k, e] : v.AsMap()) {
        if (!first) out->push_back(',');
        first = false;
        json::AppendQuotedBytes(out, k);
        out->push_back(':');
        auto r = Write(e, type.elem(), absl::StrCat(path, "[\"", k, "\"]"), out);
        if (!r) return r;
      }
      out->push_back('}');
      return {};
    }
    case Type::Kind::kObject: {
      out->push_back('{');
      bool first = true;
      // Walks the type's attributes rather than the value's, so each declared attribute is
      // written, in the type's order.
      for (const auto& [name, t] : type.attrs()) {
        if (!first) out->push_back(',');
        first = false;
        json::AppendQuotedBytes(out, name);
        out->push_back(':');
        auto r = Write(v.GetAttr(name), t, JoinAttr(path, name), out);
        if (!r) return r;
      }
      out->push_back('}');
      return {};
    }
    case Type::Kind::kDynamic:
      break;
  }
  return {};
}

}  // namespace

std::expected<Value, std::string> DecodeJsonValue(std::string_view bytes, const Type& type,
                                                  JsonDecodeOptions options) {
  // Syntax errors come first and carry a byte offset instead of a path, because no type is
  // consulted until the whole text has parsed.
  auto node = json::Parse(bytes);
  if (!node) return std::unexpected(node.error());
  return FromNode(*node, type, "", options);
}

std::expected<std::string, std::string> EncodeJsonValue(const Value& v, const Type& type) {
  std::string out;
  auto r = Write(v, type, "", &out);
  if (!r) return std::unexpected(r.error());
  return out;
}

}  // namespace tfplugin
