// What the secret rules make of one slice: its masked text and the stretches
// the masks stand for, as the slice net reads them. A plugin that has the
// redactor mask the slice anyway (the privacy plugin) hands them on with its
// result, and the net need not mask the slice a second time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quellarix::core::redaction {
class Redactor;
}

namespace quellarix::core::result_nets {

// Made only by of(), which runs the redactor itself: whoever holds one holds
// that redactor's own answer for the text it was made of, and no plugin can
// hand the net a mask that shows more than the redactor would. Immutable;
// safe to read from several threads at once. Not copyable (it is shared).
class SliceMasks {
  struct MadeByOf {};

 public:
  // The masks `redactor` puts in `text`; nothing when no rule changes it
  // (most texts: then nothing is allocated). `text` and `redactor` must
  // outlive the answer, which keeps views of them to tell what it was made
  // of.
  [[nodiscard]] static std::shared_ptr<const SliceMasks> of(const redaction::Redactor& redactor,
                                                            std::string_view text);

  // For of() alone (its key is private), so that the answer and its count
  // are one allocation.
  SliceMasks(MadeByOf, const redaction::Redactor& redactor, std::string_view text, std::string masked,
             std::vector<std::string> hidden)
      : text_(text), redactor_(&redactor), masked_(std::move(masked)), hidden_(std::move(hidden)) {}
  SliceMasks(const SliceMasks&) = delete;
  SliceMasks& operator=(const SliceMasks&) = delete;

  // Whether this is the answer of `redactor` (the very object) for `text`
  // (the very bytes: the same view, not an equal copy elsewhere).
  [[nodiscard]] bool made_for(std::string_view text, const redaction::Redactor& redactor) const {
    return &redactor == redactor_ && text.data() == text_.data() && text.size() == text_.size();
  }
  // The masked text.
  [[nodiscard]] const std::string& masked() const { return masked_; }
  // What the masks stand for, as Redactor::redact_changed(text, hidden)
  // gives it.
  [[nodiscard]] const std::vector<std::string>& hidden() const { return hidden_; }

 private:
  std::string_view text_;
  const redaction::Redactor* redactor_;
  std::string masked_;
  std::vector<std::string> hidden_;
};

}  // namespace quellarix::core::result_nets
