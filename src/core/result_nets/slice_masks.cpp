#include "core/result_nets/slice_masks.hpp"

#include "core/redaction/redactor.hpp"

namespace quellarix::core::result_nets {

std::shared_ptr<const SliceMasks> SliceMasks::of(const redaction::Redactor& redactor, std::string_view text) {
  std::shared_ptr<SliceMasks> masks(new SliceMasks(redactor, text));
  // The cue pass clears most texts before any rule is run.
  if (redactor.may_hold_secret(text)) masks->masked_ = redactor.redact_changed(text, masks->hidden_);
  return masks;
}

}  // namespace quellarix::core::result_nets
