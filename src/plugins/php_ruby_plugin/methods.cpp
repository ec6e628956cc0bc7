#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/plugin_dispatcher/gate.hpp"
#include "core/regex/regex.hpp"
#include "core/text/unicode.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/php_ruby_plugin/types.hpp"

namespace quellarix::plugins::php_ruby_plugin {
namespace {

// A tag must open with a name, a closing slash, a declaration or comment
// ("!") or a processing instruction ("?"): a bare "<" in an error message
// would otherwise swallow everything up to the next "->" of a stack frame.
const core::regex::Regex& tag_re() {
  static const core::regex::Regex re(R"(<[A-Za-z/!?][^<>]*>)");
  return re;
}

const core::regex::Regex& request_id_re() {
  static const core::regex::Regex re(R"(\b[0-9a-f]{32}\b)");
  return re;
}

const core::regex::Regex& word_char_re() {
  static const core::regex::Regex re(R"(^\w$)");
  return re;
}

// What detect looks for, case as it reads it, declared once: the failures
// (0.9), then the error pages (0.95), each group one pattern of the gate, so
// detect answers from the gate's bits, and alone searches the slice for all
// of it in one pass.
constexpr std::string_view kFailureNeedles[] = {"Fatal error:", "PHP Stack trace:", "Uncaught Error:",
                                                "ActionView::Template::Error", ".rb:", "rake aborted!"};
constexpr std::string_view kErrorPageNeedles[] = {"<title>Whoops!", "exception_title", "sf-stacktrace"};

std::string any_of_needles(std::span<const std::string_view> needles) {
  std::string alternation;
  for (std::string_view needle : needles) {
    if (!alternation.empty()) alternation += '|';
    alternation += core::regex::escape(needle);
  }
  return alternation;
}

const core::plugin_dispatcher::GateSearch& signature() {
  static const std::string failures = any_of_needles(kFailureNeedles);
  static const std::string error_pages = any_of_needles(kErrorPageNeedles);
  static const core::plugin_dispatcher::GateSearch search(
      core::plugin::DetectGate{.patterns = {failures, error_pages}});
  return search;
}

core::plugin::Detection answer_from(uint64_t entries) {
  if (entries & 1u) return 0.9f;
  if (entries & 2u) return 0.95f;
  return std::nullopt;
}

// The pattern's "\b" only knows ASCII; an id glued to a non-ASCII letter or
// digit is part of a longer word and stays.
bool is_word_char(const core::text::Decoded& decoded) {
  if (decoded.size == 0) return false;
  std::string one;
  core::text::append_utf8(one, decoded.value);
  return word_char_re().is_match(one);
}

bool stands_alone(std::string_view text, const core::regex::Match& match) {
  return !is_word_char(core::text::decode_before(text, match.start)) &&
         !is_word_char(core::text::decode_at(text, match.end));
}

}  // namespace

std::string PhpRubyPlugin::strip_html(std::string_view text) {
  return tag_re().replace_all_with(text, [](const core::regex::Captures& caps) {
    // The line ends inside a tag stay, one for each line the tag spanned.
    std::string kept;
    for (char c : caps.whole().text) {
      if (c == '\n' || c == '\r') kept += c;
    }
    return kept;
  });
}

core::plugin::DetectGate PhpRubyPlugin::gate() const { return signature().gate(); }

core::plugin::Detection PhpRubyPlugin::detect_with_context(const core::text_slicer::Slice& slice,
                                                          const core::plugin::PluginContext& ctx) const {
  return answer_from(signature().entries(slice, ctx));
}

core::plugin::Detection PhpRubyPlugin::detect(const core::text_slicer::Slice& slice) const {
  return answer_from(signature().entries(slice.content, slice.slice_type));
}

core::plugin::CompressResult PhpRubyPlugin::compress(
    const core::text_slicer::Slice& slice, const core::plugin::PluginContext& /*ctx*/) const {
  const std::string_view content = slice.content;
  std::string out;
  if (strip_html_enabled_ && (content.find("<html>") != std::string_view::npos ||
                              content.find("<div") != std::string_view::npos)) {
    out = infra_tools_common::unless_emptied(content, strip_html(content));
  } else {
    out = std::string(content);
  }
  return infra_tools_common::text_result(kName, std::move(out));
}

std::string PhpRubyPlugin::normalize(std::string_view text) const {
  const std::string stripped = strip_html_enabled_ ? strip_html(text) : std::string(text);
  return request_id_re().replace_all_with(stripped, [&stripped](const core::regex::Captures& caps) {
    return stands_alone(stripped, caps.whole()) ? std::string("[ID]") : std::string(caps.whole().text);
  });
}

}  // namespace quellarix::plugins::php_ruby_plugin
