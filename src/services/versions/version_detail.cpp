/*
 * Reads and writes a launch argument in its two shapes, plain text or a value with rules; the
 * description parser reaches this codec through the `jvm` and `game` lists.
 */
#include "services/versions/version_detail.hpp"

namespace tarnwick::json {

Status Codec<versions::ArgumentValue>::read(const Document& doc, const Node& n, versions::ArgumentValue& out) {
  // An unfinished element is reported as a syntax failure here, before it could be taken for a
  // wrong shape.
  if (!n.complete) return syntax_failure(doc);
  if (n.kind == Node::Kind::String) {
    out.content = n.text;
    return {};
  }
  versions::WithRules rules;
  // Both "rules" and "value" are required, so an object with only a "value" ends in the failure
  // below.
  if (read_into(doc, n, rules)) {
    // The reader stands just past the element.
    const bool container = n.kind == Node::Kind::Array || n.kind == Node::Kind::Object;
    return Failure{"data did not match any variant of untagged enum ArgumentValue", container ? n.end + 1 : n.pos};
  }
  out.content = std::move(rules);
  return {};
}

void Codec<versions::ArgumentValue>::write(Writer& w, const versions::ArgumentValue& v) {
  if (const auto* s = v.plain()) write_value(w, *s);
  else write_value(w, *v.with_rules());
}

}  // namespace tarnwick::json

namespace tarnwick::versions {

std::expected<VersionDetail, std::string> parse_version_detail(std::string_view text) {
  return json::from_text<VersionDetail>(text);
}

json::Status deserialize_version_arguments(const json::Document& doc, const json::Node& n, VersionArguments& out) {
  return json::read_into(doc, n, out);
}

}  // namespace tarnwick::versions
