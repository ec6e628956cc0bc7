// The plugin's operations: detection over the first lines of a slice, the
// choice between the aggregate and the per-line rows, and restoration.
#include <array>

#include "core/text/text.hpp"
#include "core/utils/roi.hpp"
#include "plugins/infra_tools_common/compactor.hpp"
#include "plugins/web_log_plugin/patterns.hpp"
#include "plugins/web_log_plugin/rows.hpp"
#include "plugins/web_log_plugin/slice_lines.hpp"
#include "plugins/web_log_plugin/plugin.hpp"

namespace quellarix::plugins::web_log_plugin {

namespace text = core::text;
using core::plugin::CompressResult;
using core::plugin::Detection;

namespace {

constexpr size_t kDetectLines = 12;
constexpr float kMinShare = 0.25f;
constexpr float kShareBonus = 0.2f;
constexpr std::array<std::string_view, 1> kDecoderLiterals = {"$W|"};

}  // namespace

core::plugin::DetectGate WebLogPlugin::gate() const {
  // Every line detection counts holds one of these: a double quote in every
  // access-line shape (the quoted request), every JSON object and every CSV
  // header whose quotes hide its column names; the column names of the
  // other CSV headers; the W3C directive; the pid#tid of nginx error lines.
  return {{"\"", "#Fields:", "message", "status"}, {R"(#\d+:)"}};
}

Detection WebLogPlugin::detect(const core::text_slicer::Slice& slice) const {
  // The lines are read as the aggregation reads them, and what was read is
  // handed to compress with the answer: compress goes on from the first line
  // not read instead of reading the slice's first lines again.
  SliceLines read;
  // Room for every line it may read, without counting the slice's lines.
  read.records.reserve(kDetectLines);
  size_t taken = 0;
  size_t counted = 0;
  const auto answer = [&](float confidence, std::string_view last_line) {
    read.rest = text_after_line(slice.content, last_line);
    return Detection(confidence, core::plugin::Prepared::hold(std::move(read)));
  };
  const text::LineRange lines = text::each_line(slice.content);
  std::string_view line;
  for (auto it = lines.begin(); it != lines.end() && taken < kDetectLines; ++it) {
    line = *it;
    ++taken;
    bool counts = false;
    switch (read.read(*this, line)) {
      // Of the comment lines, only the W3C directive counts.
      case LineKind::Comment:
        break;
      case LineKind::W3cHeader:
      case LineKind::CsvHeader:
      case LineKind::Record:
        counts = true;
        break;
      case LineKind::Noise:
      case LineKind::Other:
        counts = is_nginx_error(line);
        break;
    }
    if (!counts) {
      // Once even lines that all count could not lift the share to the
      // minimum, the answer is no whatever they hold: they are not read.
      const size_t best = counted + kDetectLines - taken;
      if (static_cast<float>(best) / static_cast<float>(kDetectLines) < kMinShare) return std::nullopt;
      continue;
    }
    ++counted;
    // Once the lines counted so far reach the full confidence whatever the
    // lines still to read are, they are not read: most slices of an access
    // log get there two lines early.
    if (counted + 2 >= kDetectLines) {
      size_t in_view = taken;
      for (auto ahead = it; in_view < kDetectLines && ++ahead != lines.end();) ++in_view;
      if (static_cast<float>(counted) / static_cast<float>(in_view) + kShareBonus >= 1.0f) {
        return answer(1.0f, line);
      }
    }
  }
  if (taken == 0) return std::nullopt;
  const float share = static_cast<float>(counted) / static_cast<float>(taken);
  if (share < kMinShare) return std::nullopt;
  return answer(std::min(share + kShareBonus, 1.0f), line);
}

CompressResult WebLogPlugin::compress(const core::text_slicer::Slice& slice,
                                      const core::plugin::PluginContext& ctx) const {
  const std::string_view input = slice.content;
  // The lines detect read of this slice, when it read them; the others are
  // read here.
  const SliceLines* read = ctx.prepared_for<SliceLines>(input);
  std::optional<SliceLines> own;
  if (read == nullptr) {
    own.emplace();
    own->rest = input;
  } else if (!read->rest.empty()) {
    own.emplace(*read);
  }
  if (own) {
    own->read_rest(*this);
    read = &*own;
  }
  std::optional<std::string> aggregate = compress_access_records(*read, input);
  // The aggregate wins when it is shorter than the slice with at least two
  // records, or shorter than the rows. The rows, and the references they ask
  // the dictionary for, are written only when they may be what is kept.
  std::string chosen;
  if (aggregate && aggregate->size() < input.size() && aggregate_record_count(*aggregate) >= 2) {
    chosen = std::move(*aggregate);
  } else {
    const RowPlan rows(input);
    if (aggregate && aggregate->size() < rows.min_size(ctx.dict)) {
      chosen = std::move(*aggregate);
    } else {
      chosen = rows.write(ctx.dict);
      if (aggregate && aggregate->size() < chosen.size()) chosen = std::move(*aggregate);
    }
  }
  return infra_tools_common::text_result(kName, core::utils::roi::prefer_non_expanding(input, std::move(chosen)));
}

std::span<const std::string_view> WebLogPlugin::decoder_literals() const { return kDecoderLiterals; }

core::plugin::Decoded WebLogPlugin::decode(std::string_view text,
                                           const core::dictionary_engine::Dictionary& dict) const {
  return restore_web_log_text(text, dict);
}

}  // namespace quellarix::plugins::web_log_plugin
