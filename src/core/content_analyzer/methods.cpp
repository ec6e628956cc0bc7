#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "core/content_analyzer/types.hpp"
#include "core/content_classifier/features.hpp"
#include "core/regex/regex.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::content_analyzer {

namespace {

constexpr float kMinConfidence = 0.4f;
constexpr size_t kSniffLines = 40;
constexpr size_t kDotnetLines = 10;
constexpr size_t kCargoLines = 12;
constexpr size_t kCloudExportLines = 12;

constexpr std::array<std::string_view, 1> kTomlIni = {"toml_ini"};
constexpr std::array<std::string_view, 1> kDotnet = {"dotnet"};
constexpr std::array<std::string_view, 1> kRustGo = {"rust_go"};
constexpr std::array<std::string_view, 1> kCloudLog = {"cloud_log"};

// The members by which a provider's log export wraps each record: CloudWatch
// groups and streams, Cloud Logging payloads and log names, Azure Monitor's
// resource and time, and the envelopes of Aliyun, Tencent and Huawei. Such a
// record may hold a web request too; the export around it is a cloud log.
const regex::Regex& cloud_envelope_member() {
  static const regex::Regex re(
      R"re("(?:logGroup|logStream|logStreamName|@logStream|@message|textPayload|jsonPayload|protoPayload|)re"
      R"re(logName|TimeGenerated|resourceId|__time__|__source__|logsetName|logGroupName|log_content)"\s*:)re");
  return re;
}

// `line` without its leading white space. The ASCII blanks are passed over
// here; only a line whose blanks run into a byte above ASCII needs the
// Unicode answer.
std::string_view without_leading_space(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && core::text::is_ascii_space_byte(line[i])) ++i;
  line.remove_prefix(i);
  if (line.empty() || static_cast<unsigned char>(line.front()) < 0x80) return line;
  return text::trim_start(line);
}

// Calls `f` with each of the first `limit` lines, leading white space
// removed; stops early when `f` returns true. Returns whether it did.
template <typename F>
bool any_of_first_lines(std::string_view text, size_t limit, F&& f) {
  size_t start = 0, seen = 0;
  while (start < text.size() && seen < limit) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string_view::npos ? text.size() : lf;
    size_t cut = end;
    if (lf != std::string_view::npos && cut > start && text[cut - 1] == '\r') --cut;
    ++seen;
    if (f(seen - 1, without_leading_space(text.substr(start, cut - start)))) return true;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return false;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool is_section_header(std::string_view line) {
  const size_t close = line.find(']', 1);
  if (close == std::string_view::npos) return false;
  const std::string_view name = line.substr(1, close - 1);
  const std::string_view rest = text::trim_start(line.substr(close + 1));
  if (name.empty() || !(rest.empty() || rest.front() == '#')) return false;
  for (char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

bool is_key_line(std::string_view line) {
  if (line.empty() || !is_name_char(line.front())) return false;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view key = line.substr(0, eq);
  for (size_t i = 0; i < key.size();) {
    const text::Decoded d = text::decode_at(key, i);
    const bool name_char = d.value < 0x80 && is_name_char(static_cast<char>(d.value));
    if (!name_char && !text::is_white_space(d.value)) return false;
    i += d.size;
  }
  return true;
}

}  // namespace

namespace methods {

bool sniff_ini_toml(std::string_view text) {
  size_t sections = 0, keys = 0;
  any_of_first_lines(text, kSniffLines, [&](size_t, std::string_view line) {
    if (line.empty() || line.front() == ';' || line.front() == '#') return false;
    if (line.front() == '[' && is_section_header(line)) {
      ++sections;
      return false;
    }
    if (is_key_line(line)) ++keys;
    return false;
  });
  return keys >= 3 || (keys >= 1 && sections >= 1);
}

std::optional<Category> anchored_category(std::string_view text) {
  // One pass over the first lines notes each anchor; a .NET run outranks a
  // Rust error, which outranks a cloud export, wherever their lines stand.
  static_assert(kDotnetLines <= kCargoLines && kCargoLines == kCloudExportLines);
  bool cargo = false, cloud_export = false;
  const bool dotnet = any_of_first_lines(text, kCargoLines, [&](size_t index, std::string_view line) {
    if (index < kDotnetLines && (line.starts_with("dotnet test ") ||
                                 (line.starts_with("Test run for ") && line.find(".dll") != std::string_view::npos))) {
      return true;
    }
    if (!cargo && line.starts_with("error[E") && line.find("]:") != std::string_view::npos) cargo = true;
    // Only asked while no stronger anchor is known: the answer could not matter.
    if (!cargo && !cloud_export && line.starts_with('{') && cloud_envelope_member().is_match(line)) {
      cloud_export = true;
    }
    return false;
  });
  if (dotnet) return Category::dotnet;
  if (cargo) return Category::cargo;
  if (cloud_export) return Category::cloud_log;
  return std::nullopt;
}

}  // namespace methods

struct ContentAnalyzer::LastClassified {
  std::mutex mu;
  std::string text;
  content_classifier::Verdict answer;
  bool held = false;
};

ContentAnalyzer::ContentAnalyzer() : last_(std::make_shared<LastClassified>()) {}

content_classifier::Verdict ContentAnalyzer::classify(std::string_view text) const {
  // A long text is not copied for a reuse that small documents make; the
  // debug lines are written on every call.
  constexpr size_t kKeptBytes = 16384;
  const auto& model = content_classifier::features::classifier();
  const bool debug = content_classifier::NaiveBayesClassifier::debug_lines_enabled();
  if (debug) {
    const content_classifier::Classification full = model.classify(text, true);
    return content_classifier::Verdict{full.category, full.confidence >= kMinConfidence};
  }
  if (text.size() > kKeptBytes) return model.judge(text, kMinConfidence);
  // Another thread holding the lock only costs this call the reuse.
  std::unique_lock<std::mutex> lock(last_->mu, std::try_to_lock);
  if (lock.owns_lock() && last_->held && last_->text == text) return last_->answer;
  const content_classifier::Verdict answer = model.judge(text, kMinConfidence);
  if (lock.owns_lock()) {
    last_->text.assign(text);
    last_->answer = answer;
    last_->held = true;
  }
  return answer;
}

bool ContentAnalyzer::may_name(std::string_view plugin) {
  static const std::vector<std::string_view> nameable = [] {
    std::vector<std::string_view> names;
    for (const PluginNames fixed : {PluginNames(kTomlIni), PluginNames(kDotnet), PluginNames(kRustGo),
                                    PluginNames(kCloudLog)}) {
      names.insert(names.end(), fixed.begin(), fixed.end());
    }
    for (size_t i = 0; i < content_classifier::kCategoryCount; ++i) {
      const PluginNames hinted = Category::from_index(i).candidate_plugins();
      names.insert(names.end(), hinted.begin(), hinted.end());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }();
  return std::binary_search(nameable.begin(), nameable.end(), plugin);
}

PluginNames ContentAnalyzer::candidate_plugins_for_slice(const text_slicer::Slice& slice) const {
  if (methods::sniff_ini_toml(slice.content)) return kTomlIni;
  return bayesian_fallback(slice.content);
}

PluginNames ContentAnalyzer::bayesian_fallback(std::string_view text) const {
  if (const auto anchored = methods::anchored_category(text)) {
    if (*anchored == Category::dotnet) return kDotnet;
    if (*anchored == Category::cloud_log) return kCloudLog;
    return kRustGo;
  }
  const auto result = classify(text);
  if (result.confident) return result.category.candidate_plugins();
  return {};
}

std::optional<Category> ContentAnalyzer::document_category(std::string_view text) const {
  if (const auto anchored = methods::anchored_category(text)) return anchored;
  const auto result = classify(text);
  if (result.confident && result.category != Category::generic_text) {
    return result.category;
  }
  return std::nullopt;
}

std::optional<Category> ContentAnalyzer::document_skin(std::string_view text) const {
  const auto category = document_category(text);
  if (category && (*category == Category::syslog || *category == Category::ci_log ||
                   *category == Category::cloud_log)) {
    return category;
  }
  return std::nullopt;
}

}  // namespace quellarix::core::content_analyzer
