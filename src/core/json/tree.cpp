#include "core/json/tree.hpp"

#include <cmath>

#include "core/json/writer.hpp"
#include "core/text/number.hpp"

namespace quellarix::core::json {
namespace {

// A number's source text as the value it is written back with.
std::optional<Tree> number_tree(std::string_view text) {
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (text.starts_with('-')) {
      std::optional<int64_t> v = core::text::parse_i64(text);
      if (v && *v != 0) return Tree{*v};
    } else if (std::optional<uint64_t> v = core::text::parse_u64(text)) {
      return Tree{*v};
    }
  }
  std::optional<double> d = core::text::parse_f64(text);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return Tree{*d};
}

}  // namespace

std::optional<Tree> to_tree(Value value) {
  switch (value.type()) {
    case Type::Null: return Tree{};
    case Type::False: return Tree{false};
    case Type::True: return Tree{true};
    case Type::Number: return number_tree(value.text());
    case Type::String: return Tree{std::string(value.text())};
    case Type::Array: {
      Tree::Array items;
      items.reserve(value.size());
      for (Value child : value.children()) {
        std::optional<Tree> item = to_tree(child);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return Tree{std::move(items)};
    }
    case Type::Object: {
      Tree::Object members;
      for (Value child : value.children()) {
        std::optional<Tree> item = to_tree(child);
        if (!item) return std::nullopt;
        members.insert_or_assign(std::string(child.key()), std::move(*item));
      }
      return Tree{std::move(members)};
    }
  }
  return std::nullopt;
}

std::optional<Tree> parse_tree(std::string_view text) {
  Result<Document> doc = Document::parse(text);
  if (!doc) return std::nullopt;
  return to_tree(doc.value().root());
}

void write_tree(std::string& out, const Tree& tree) {
  Writer w(out);
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          w.null();
        } else if constexpr (std::is_same_v<T, bool>) {
          w.boolean(v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          w.i64(v);
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          w.u64(v);
        } else if constexpr (std::is_same_v<T, double>) {
          w.f64(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          w.string(v);
        } else if constexpr (std::is_same_v<T, Tree::Array>) {
          w.begin_array();
          for (const Tree& item : v) write_tree(out, item);
          w.end_array();
        } else {
          w.begin_object();
          for (const auto& [key, item] : v) {
            w.key(key);
            write_tree(out, item);
          }
          w.end_object();
        }
      },
      tree.value);
}

}  // namespace quellarix::core::json
