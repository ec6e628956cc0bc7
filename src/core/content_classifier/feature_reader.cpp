#include "core/content_classifier/feature_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "core/plugin_config_loader/methods.hpp"
#include "core/text/number.hpp"
#include "core/text/text.hpp"
#include "core/text/unicode.hpp"

namespace quellarix::core::content_classifier::feature_reader {
namespace {

constexpr std::string_view kFeatureFileName = "classifier_features.json";
// A feature file is a few thousand weights at most; anything far larger is a
// wrong path (a device, a log) and must not be read into memory.
constexpr std::size_t kMaxFeatureFileBytes = std::size_t{64} << 20;

std::string os_error_text(int error) { return std::system_category().message(error); }

// Reads the whole file; the error text when it cannot.
std::optional<std::string> read_file(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error_text(errno);
  std::optional<std::string> failure;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = os_error_text(errno);
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > kMaxFeatureFileBytes) {
      failure = fmt::format("file is larger than {} bytes", kMaxFeatureFileBytes);
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return failure;
}

// A usable weight: a positive finite number, or a string holding one
// ("inf" and overflowing texts parse, but are no usable weight).
std::optional<double> weight_of(const rapidjson::Value& value) {
  std::optional<double> weight;
  if (value.IsNumber()) {
    weight = value.GetDouble();
  } else if (value.IsString()) {
    weight = text::parse_f64(std::string_view(value.GetString(), value.GetStringLength()));
  }
  if (weight && *weight > 0.0 && std::isfinite(*weight)) return weight;
  return std::nullopt;
}

std::string_view name_of(const rapidjson::Value& name) {
  return std::string_view(name.GetString(), name.GetStringLength());
}

// The weights of one category object. A token named twice keeps its later
// value, and that value alone decides whether the token is kept.
TokenWeights read_weights(const rapidjson::Value& object) {
  TokenWeights weights;
  for (const auto& member : object.GetObject()) {
    const std::string_view token = name_of(member.name);
    if (std::optional<double> weight = weight_of(member.value)) {
      weights.insert_or_assign(std::string(token), *weight);
    } else if (auto it = weights.find(token); it != weights.end()) {
      weights.erase(it);
    }
  }
  return weights;
}

}  // namespace

std::filesystem::path config_dir() {
  return plugin_config_loader::PluginConfigLoader::resolve_config_dir();
}

std::string FeatureError::message() const {
  switch (kind_) {
    case Kind::read: return fmt::format("特征库 IO 错误: {}", detail_);
    case Kind::json: return fmt::format("特征库 JSON 解析失败: {}", detail_);
  }
  return detail_;
}

std::filesystem::path default_feature_lib_path(const ConfigDirFn& config_dir) {
  if (const char* value = std::getenv("QX_CC_FEATURE_LIB")) {
    const std::string_view text(value);
    if (text::is_valid_utf8(text) && !text::is_blank(text)) {
      return std::filesystem::path(text);
    }
  }
  return config_dir() / kFeatureFileName;
}

LoadResult load(const std::filesystem::path& path) {
  FeatureFile features;
  std::error_code ec;
  // Only whether the metadata can be read matters: absent or out of reach
  // means no extra features, and no error.
  static_cast<void>(std::filesystem::status(path, ec));
  if (ec) return features;

  std::string content;
  if (std::optional<std::string> failure = read_file(path, content)) {
    return FeatureError(FeatureError::Kind::read, std::move(*failure));
  }
  if (!text::is_valid_utf8(content)) {
    return FeatureError(FeatureError::Kind::read, "stream did not contain valid UTF-8");
  }

  rapidjson::Document document;
  // Iterative parsing: nesting depth in the file cannot exhaust the stack.
  document.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(
      content.data(), content.size());
  if (document.HasParseError()) {
    return FeatureError(FeatureError::Kind::json,
                        fmt::format("{} at offset {}", rapidjson::GetParseError_En(document.GetParseError()),
                                    document.GetErrorOffset()));
  }
  if (!document.IsObject()) {
    return FeatureError(FeatureError::Kind::json, "the top level is not an object");
  }

  // A category named twice keeps its later value, so only the last member of
  // each name is looked at, whatever the earlier ones hold.
  std::unordered_map<std::string_view, const rapidjson::Value*> last_of;
  for (const auto& member : document.GetObject()) {
    last_of.insert_or_assign(name_of(member.name), &member.value);
  }
  for (const auto& member : document.GetObject()) {
    const std::string_view name = name_of(member.name);
    if (last_of.at(name) != &member.value) continue;
    if (!member.value.IsObject()) {
      return FeatureError(FeatureError::Kind::json, fmt::format("类别 '{}' 的值不是对象", name));
    }
    features.insert_or_assign(std::string(name), read_weights(member.value));
  }
  return features;
}

void merge_into_model(NaiveBayesClassifier& model, FeatureFile loaded) {
  for (auto& [name, weights] : loaded) {
    const Category category = Category::from_name(name);
    if (category.name() != name) continue;  // not a category name
    std::vector<std::pair<std::string, double>> entries;
    entries.reserve(weights.size());
    for (auto& [token, weight] : weights) {
      if (weight > 0.0) entries.emplace_back(token, weight);
    }
    if (!entries.empty()) model.append_features(category, std::move(entries));
  }
}

}  // namespace quellarix::core::content_classifier::feature_reader
