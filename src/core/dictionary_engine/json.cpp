/*
 * Turns a Dictionary into one JSON object and back. Writing goes straight from the maps to a
 * json::Writer over the caller's string, while reading walks a parsed json::Value through a
 * RecordReader and builds fresh maps. The two directions share the member names and their order,
 * so a change to one must be made in the other.
 */
#include "core/dictionary_engine/json.hpp"

#include <utility>

#include "core/json/writer.hpp"

namespace quellarix::core::dictionary_engine {

namespace {

// A name's position here is the index read_dictionary_json passes to required, so reordering needs
// both changed.
constexpr std::string_view kMembers[] = {"paths", "packages", "macros", "files",
                                         "directories", "flags", "custom", "aliases"};
constexpr json::RecordShape kShape{"struct Dictionary", kMembers, 8};

void write_map(json::Writer& w, const StringMap& map) {
  w.begin_object();
  for (const auto& [key, value] : map) w.key(key).string(value);
  w.end_object();
}

// A repeated key keeps its last value, as map insertion would.
json::Result<StringMap> read_map(json::Value v) {
  // Only an object will do here, although the dictionary around it may also come as an array.
  if (!v.is_object()) return v.invalid_type("a map");
  StringMap map;
  map.reserve(v.size());
  for (json::Value entry : v.children()) {
    auto text = json::read_string(entry);
    if (!text) return text.error();
    map.insert_or_assign(std::string(entry.key()), std::move(text).value());
  }
  return map;
}

json::Result<std::unordered_map<std::string, StringMap>> read_groups(json::Value v) {
  if (!v.is_object()) return v.invalid_type("a map");
  std::unordered_map<std::string, StringMap> groups;
  groups.reserve(v.size());
  for (json::Value entry : v.children()) {
    auto group = read_map(entry);
    if (!group) return group.error();
    // A repeated group name replaces the earlier group whole; the entries of the two are not
    // merged.
    groups.insert_or_assign(std::string(entry.key()), std::move(group).value());
  }
  return groups;
}

}  // namespace

size_t dictionary_json_size_hint(const Dictionary& d) {
  size_t total = 256;
  const auto add = [&total](const StringMap& map) {
    // The 8 covers four quotes, a colon and a comma with two to spare: "$P1" with a 20-byte value
    // counts 31 for 29 written.
    for (const auto& [key, value] : map) total += key.size() + value.size() + 8;
  };
  for (const StringMap* map : {&d.paths, &d.packages, &d.macros, &d.files, &d.directories, &d.flags, &d.aliases}) {
    add(*map);
  }
  for (const auto& [name, group] : d.custom) {
    total += name.size() + 8;
    add(group);
  }
  return total;
}

void write_dictionary_json(std::string& out, const Dictionary& d) {
  json::Writer w(out);
  auto map_member = [&w](std::string_view name, const StringMap& map) {
    w.key(name);
    write_map(w, map);
  };
  w.begin_object();
  map_member("paths", d.paths);
  map_member("packages", d.packages);
  map_member("macros", d.macros);
  map_member("files", d.files);
  map_member("directories", d.directories);
  map_member("flags", d.flags);
  w.key("custom").begin_object();
  // Each group becomes an object of its own inside "custom", one level deeper than the other maps.
  for (const auto& [name, group] : d.custom) map_member(name, group);
  w.end_object();
  map_member("aliases", d.aliases);
  w.end_object();
}

json::Result<Dictionary> read_dictionary_json(json::Value value) {
  json::RecordReader r(value, kShape);
  Dictionary d;
  r.required(0, d.paths, read_map);
  r.required(1, d.packages, read_map);
  r.required(2, d.macros, read_map);
  r.required(3, d.files, read_map);
  r.required(4, d.directories, read_map);
  r.required(5, d.flags, read_map);
  r.required(6, d.custom, read_groups);
  r.required(7, d.aliases, read_map);
  return r.finish(std::move(d));
}

json::Result<Dictionary> read_dictionary_json(std::string_view text) {
  auto doc = json::Document::parse(text);
  if (!doc) return doc.error();
  // The Dictionary owns its strings, so it outlives the document parsed here.
  return read_dictionary_json(doc.value().root());
}

}  // namespace quellarix::core::dictionary_engine
