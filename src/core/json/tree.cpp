#include "core/json/tree.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/json/writer.hpp"
#include "core/text/number.hpp"

namespace quellarix::core::json {
namespace {

// The value of a number's text as sign, significant digits (no leading or
// trailing zeros) and the decimal exponent of the first digit, so that two
// texts of one value compare equal: "2.50" and "25e-1", "100" and "1e2".
struct DecimalValue {
  bool negative = false;
  std::string digits;    // empty for zero
  int64_t exponent = 0;  // value = 0.digits * 10^exponent

  friend bool operator==(const DecimalValue&, const DecimalValue&) = default;
};

// Accepts the JSON number grammar and the "d.ddde+XX" text of std::to_chars.
// Exponents saturate far beyond the double range (the text itself is below
// 4 GiB, so no run of zeros can bring a saturated exponent back into range).
DecimalValue decimal_value(std::string_view text) {
  constexpr int64_t kExponentCap = int64_t{1} << 50;
  DecimalValue d;
  if (!text.empty() && text.front() == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  const size_t e = text.find_first_of("eE");
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view exp_text = text.substr(e + 1);
    const bool minus = !exp_text.empty() && exp_text.front() == '-';
    if (!exp_text.empty() && (exp_text.front() == '-' || exp_text.front() == '+')) {
      exp_text.remove_prefix(1);
    }
    for (char c : exp_text) exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
    if (minus) exponent = -exponent;
    text = text.substr(0, e);
  }
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  d.digits.reserve(whole.size() + fraction.size());
  d.digits.append(whole).append(fraction);
  const size_t first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d.digits.clear();  // zero: only the sign is left to compare ("-0" is -0.0)
    return d;
  }
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  d.digits.erase(0, first);
  d.exponent = exponent + static_cast<int64_t>(whole.size()) - static_cast<int64_t>(first);
  return d;
}

// Whether the double's shortest text has the value the source text spells.
bool double_keeps_value(double value, std::string_view source) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  return decimal_value(std::string_view(buf, static_cast<size_t>(r.ptr - buf))) ==
         decimal_value(source);
}

// A number's source text as the value it is written back with.
Tree number_tree(std::string_view text) {
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (text.starts_with('-')) {
      std::optional<int64_t> v = core::text::parse_i64(text);
      if (v && *v != 0) return Tree{*v};
    } else if (std::optional<uint64_t> v = core::text::parse_u64(text)) {
      return Tree{*v};
    }
  }
  std::optional<double> d = core::text::parse_f64(text);
  if (d && std::isfinite(*d) && double_keeps_value(*d, text)) return Tree{*d};
  return Tree{RawNumber{std::string(text)}};
}

}  // namespace

Tree to_tree(Value value) {
  switch (value.type()) {
    case Type::Null: return Tree{};
    case Type::False: return Tree{false};
    case Type::True: return Tree{true};
    case Type::Number: return number_tree(value.text());
    case Type::String: return Tree{std::string(value.text())};
    case Type::Array: {
      Tree::Array items;
      items.reserve(value.size());
      for (Value child : value.children()) items.push_back(to_tree(child));
      return Tree{std::move(items)};
    }
    case Type::Object: {
      Tree::Object members;
      for (Value child : value.children()) {
        members.insert_or_assign(std::string(child.key()), to_tree(child));
      }
      return Tree{std::move(members)};
    }
  }
  return Tree{};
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
        } else if constexpr (std::is_same_v<T, RawNumber>) {
          w.raw(v.text);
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
