/*
 * Writes a schema into its protobuf form, descending into nested blocks; flags and types come from
 * the same helpers that shape the values, so both agree.
 */
#include "tfplugin/schema_wire.h"

#include "tfplugin/schema.h"
#include "tfplugin/str.h"

namespace tfplugin {
namespace {

void ToWireBlock(const Schema& schema, tfplugin5::Schema::Block* block) {
  for (const auto& [name, a] : schema) {
    if (IsNestedBlock(a)) {
      auto* nb = block->add_block_types();
      nb->set_type_name(name);
      nb->set_nesting(tfplugin5::Schema::NestedBlock::SET);
      // One block is demanded only when no default could supply it: required with a default gives
      // 0.
      nb->set_min_items(a.required && !a.default_value && !a.env_fallback ? 1 : 0);
      nb->mutable_block()->set_description(ValidUtf8(a.description));
      ToWireBlock(a.elem ? *a.elem : Schema{}, nb->mutable_block());
      continue;
    }
    Flags f = PresentedFlags(a);
    auto* wa = block->add_attributes();
    wa->set_name(name);
    // Computed-only block sets arrive here too, with their element objects spelled out in the
    // type.
    wa->set_type(AttributeType(a).ToJson());
    wa->set_description(ValidUtf8(a.description));
    wa->set_required(f.required);
    wa->set_optional(f.optional);
    wa->set_computed(f.computed);
    wa->set_sensitive(a.sensitive);
    wa->set_write_only(a.write_only);
  }
}

}  // namespace

void ToWireSchema(const Schema& schema, tfplugin5::Schema* out) {
  out->set_version(0);
  ToWireBlock(schema, out->mutable_block());
}

}  // namespace tfplugin
