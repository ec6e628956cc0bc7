#include "core/result_nets/slice_masks.hpp"

#include <optional>

#include "core/redaction/redactor.hpp"

namespace quellarix::core::result_nets {

std::shared_ptr<const SliceMasks> SliceMasks::of(const redaction::Redactor& redactor, std::string_view text) {
  // The cue pass clears most texts before any rule is run.
  if (!redactor.may_hold_secret(text)) return nullptr;
  std::vector<std::string> hidden;
  std::optional<std::string> masked = redactor.redact_changed(text, hidden);
  if (!masked) return nullptr;
  return std::make_shared<const SliceMasks>(MadeByOf{}, redactor, text, std::move(*masked), std::move(hidden));
}

}  // namespace quellarix::core::result_nets
