// The contract every plugin implements, and the per-call context the pipeline
// hands to it. A plugin recognises its kind of text (`detect`), compresses a
// slice into tokens (`compress`) and, where its forms are reversible, turns
// them back into text (`decompress`, through its decoder `decode`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/compression/output.hpp"
#include "core/dictionary_engine/dictionary.hpp"
#include "core/path_optimizer/options.hpp"
#include "core/text_slicer/slice.hpp"

namespace quellarix::core {
class TextArena;
}
namespace quellarix::core::dictionary_engine {
class DictionaryEngine;
}
namespace quellarix::core::dedup_engine {
class DedupEngine;
}
namespace quellarix::core::timestamp_converter {
struct TimestampConverter;
}
namespace quellarix::core::plugin_config_loader {
struct RunRouteCapability;
}
namespace quellarix::core::redaction {
class Redactor;
}
namespace quellarix::core::result_nets {
class SliceMasks;
}

namespace quellarix::core::plugin {

using MetadataMap = std::map<std::string, std::string>;

struct [[nodiscard]] CompressResult {
  compression::TokenList tokens;
  // Informational keys; the dispatcher adds "parse_tier" and "parse_reason".
  std::optional<MetadataMap> metadata;
  std::optional<std::string_view> plugin_name;  // absent on a pass-through result
  // The masks the call's redactor puts in the slice, when the plugin had it
  // mask the slice anyway: the slice net reads them instead of masking the
  // slice again, and only when they were made of this very slice by its own
  // redactor (result_nets::SliceMasks::made_for).
  std::shared_ptr<const result_nets::SliceMasks> slice_masks;
};

struct PeeledDocument {
  std::string skin;   // outer lines the plugin has already condensed
  std::string inner;  // the text the pipeline compresses
};

// What a plugin read of a text while recognising it (a parsed document, its
// records, its line classes), kept so that its next operation on the same
// text need not read it again. Shared and immutable, so that a Detection
// stays copyable; only the plugin that made it reads it back, with the type
// it stored (get<T>() of any other type is null). Empty: nothing to hand.
class Prepared {
 public:
  Prepared() = default;

  template <class T>
  [[nodiscard]] static Prepared hold(T value) {
    Prepared prepared;
    prepared.value_ = std::make_shared<const T>(std::move(value));
    prepared.type_ = &kTypeTag<T>;
    return prepared;
  }

  template <class T>
  [[nodiscard]] const T* get() const {
    return type_ == &kTypeTag<T> ? static_cast<const T*>(value_.get()) : nullptr;
  }
  [[nodiscard]] bool empty() const { return value_ == nullptr; }

 private:
  // One address per stored type.
  template <class T>
  static constexpr char kTypeTag = 0;

  std::shared_ptr<const void> value_;
  const void* type_ = nullptr;
};

// A detect's answer: the confidence of a match, or none, as any
// std::optional<float>; and, when the plugin has something to hand on, what
// it read of the slice, which the dispatcher gives to the same plugin's
// compress of that slice (PluginContext::prepared_for). A plugin with nothing
// to hand returns a confidence or std::nullopt and changes nothing.
class Detection : public std::optional<float> {
 public:
  using std::optional<float>::optional;
  Detection() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): any optional confidence is one
  Detection(std::optional<float> confidence) : std::optional<float>(confidence) {}
  Detection(float confidence, Prepared prepared)
      : std::optional<float>(confidence), prepared_(std::move(prepared)) {}

  [[nodiscard]] const Prepared& prepared() const { return prepared_; }

  // Compare the confidences alone. Declared here because std::optional's own
  // templates would take a Detection as a plain value to compare with the
  // other side's contents.
  friend bool operator==(const Detection& a, const Detection& b) { return a.confidence() == b.confidence(); }
  friend bool operator==(const Detection& a, const std::optional<float>& b) { return a.confidence() == b; }

 private:
  [[nodiscard]] const std::optional<float>& confidence() const { return *this; }

  Prepared prepared_;
};

// What any slice a plugin can match must contain: at least one of the
// literals (compared ASCII-case-insensitively) or one of the patterns
// (searched anywhere in the slice, in the library's regex dialect), unless
// the slice is of one of `slice_types`. The dispatcher runs `detect` only on
// slices that pass; an empty gate lets every slice through. A gate may be
// looser than `detect`, never stricter.
struct DetectGate {
  std::vector<std::string_view> literals = {};
  std::vector<std::string_view> patterns = {};
  std::vector<text_slicer::SliceType> slice_types = {};

  [[nodiscard]] bool open() const { return literals.empty() && patterns.empty(); }
};

// The two characters that case-insensitive patterns ((?i)) take for ASCII
// letters: the long s (for "s") and the Kelvin sign (for "k"). A gate that
// lists, as ASCII-case-insensitive literals, the words a detect finds with
// (?i) lists this pattern too, so that it stays looser than the detect.
inline constexpr std::string_view kFoldsToAsciiLetter = R"([\x{17F}\x{212A}])";

// How much of a slice a plugin's result keeps.
enum class Fidelity : std::uint8_t {
  // `decompress` gives the slice back byte for byte from the result.
  Reversible,
  // The result summarises: lines it drops cannot be restored.
  Lossy,
};

// The switches a caller sets for one compression. The pipeline copies them
// from its configuration into every road and chunk, so every plugin call of a
// call sees the same values, whichever thread runs it.
struct CallSwitches {
  // The version-control plugin's AI-compact mode and profile (0: none;
  // 1 Status, 2 Log, 3 Diff, 4 Other force a route; 5 and above count as 0).
  bool vcs_ai_compact = false;
  std::uint8_t vcs_ai_profile = 0;
  // Run-route capabilities that recognise echoed command lines; null means
  // the process-wide list loaded from the route directory.
  const std::vector<plugin_config_loader::RunRouteCapability>* route_capabilities = nullptr;
  // The inline path dictionary's options (the pipeline copies the
  // process-wide setting here).
  path_optimizer::methods::PathDictionaryOptions path_dictionary;
};

// How much of the restored text a plugin's `decode` must be shown.
enum class DecoderReach : std::uint8_t {
  // Each compact form stands within one line and is rebuilt from that line
  // alone; every line without a literal passes unchanged. Restoration hands
  // the decoder the lines holding its literals, one at a time with its line
  // end, and splices what it returns back in place: a decoder costs what it
  // rewrites, not the size of the text around it.
  Lines,
  // The whole text at once: a form that spans lines or reads its neighbours.
  Text,
};

// What a decoder made of the text it was shown: the text it rebuilt, or
// unchanged, when the text held none of its forms. Unchanged is said rather
// than shown, so a step that changes nothing copies nothing. Movable.
class [[nodiscard]] Decoded {
 public:
  [[nodiscard]] static Decoded unchanged() { return Decoded(); }
  // A rebuilt text (implicit, so a decoder returns the string it wrote).
  Decoded(std::string text) : text_(std::move(text)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool changed() const { return text_.has_value(); }
  // The rebuilt text; changed() must hold.
  [[nodiscard]] std::string& text() { return *text_; }
  // The rebuilt text, or `original` when unchanged.
  [[nodiscard]] std::string text_or(std::string_view original) && {
    return text_ ? std::move(*text_) : std::string(original);
  }

 private:
  Decoded() = default;
  std::optional<std::string> text_;
};

class Plugin;

// What one call reads of its surroundings (the working directory's files,
// environment variables), read once at the call's entry: the secret rules
// and allow-list, and what each plugin reads for itself (see
// Plugin::read_surroundings). The plugins live as long as the process; what
// differs from call to call reaches them only through here.
struct CallEnvironment {
  // The call's secret rules; null: the built-in rules alone.
  const redaction::Redactor* redactor = nullptr;
  // Each plugin that read something, with what it read.
  std::vector<std::pair<const Plugin*, std::shared_ptr<const void>>> reads;

  // What `plugin` read for this call; null when it read nothing.
  [[nodiscard]] const void* read_of(const Plugin& plugin) const {
    for (const auto& [reader, read] : reads) {
      if (reader == &plugin) return read.get();
    }
    return nullptr;
  }
};

// Everything one `compress` call may use besides the slice. Built by the
// pipeline once per road or chunk; it does not own what it refers to, and
// lives no longer than the call that built it.
struct PluginContext {
  const dictionary_engine::DictionaryEngine& dict;
  dedup_engine::DedupEngine& dedup;
  TextArena& arena;
  // The road's timestamp converter, when the road rewrites timestamps.
  timestamp_converter::TimestampConverter* timestamps = nullptr;
  const CallSwitches& switches;
  // Which entries of the asked plugin's gate() occur in the slice (bit i: the
  // i-th literal, then the patterns; see plugin_dispatcher::GateIndex), as
  // the dispatcher found them before calling detect; every bit when unknown.
  // A detect whose gate says all it tests may answer from these bits.
  std::uint64_t gate_entries = ~std::uint64_t{0};
  // What the call read of its surroundings; null: nothing (the built-in
  // rules and settings hold).
  const CallEnvironment* environment = nullptr;
  // What the compressing plugin's own detect prepared of the slice, and the
  // text it was prepared from; set by the dispatcher for that one compress
  // call only. Read it through prepared_for.
  const Prepared* prepared = nullptr;
  std::string_view prepared_text = {};

  // What this plugin's detect prepared of `text`, when it stored a T: null
  // when it prepared nothing, when `text` is another text than the one it
  // read (the very bytes, not an equal copy) or when no detect came first.
  template <class T>
  [[nodiscard]] const T* prepared_for(std::string_view text) const {
    if (prepared == nullptr || text.data() != prepared_text.data() || text.size() != prepared_text.size()) {
      return nullptr;
    }
    return prepared->get<T>();
  }
};

// What an unwrapping gives: the inner document, and what the plugin read of
// it on the way, which the dispatcher hands back to the same plugin's next
// unwrap_prepared of that inner document.
struct Unwrapped {
  std::string inner;
  Prepared prepared;
};

// A plugin is immutable after construction and is called from several
// threads at once: per-call state lives on the stack, in the arena or behind
// the context. It reports failure only by throwing; the dispatcher contains
// the exception, counts it against the plugin and tries the next candidate.
class Plugin {
 public:
  virtual ~Plugin() = default;

  [[nodiscard]] virtual std::string_view name() const = 0;
  // Lower values win ties between equal detect scores and restore earlier.
  [[nodiscard]] virtual std::uint8_t priority() const = 0;
  // The necessary condition of a match; see DetectGate. The same for every
  // call: the dispatcher reads it once per process.
  [[nodiscard]] virtual DetectGate gate() const { return {}; }
  // Whether this call's state (switches, files read for the call) lets
  // detect match slices that gate() would turn away; detect is then asked
  // whatever the gate says.
  [[nodiscard]] virtual bool gate_bypassed(const PluginContext& ctx) const {
    (void)ctx;
    return false;
  }
  [[nodiscard]] virtual Detection detect(const text_slicer::Slice& slice) const = 0;
  // detect within a call: what the dispatcher asks. Only a plugin whose
  // recognition depends on the caller's switches overrides it.
  [[nodiscard]] virtual Detection detect_with_context(const text_slicer::Slice& slice,
                                                      const PluginContext& ctx) const {
    (void)ctx;
    return detect(slice);
  }
  // The highest confidence detect (and detect_with_context) can answer, on
  // any slice and in any call. The dispatcher leaves a detect unasked only
  // where an answer up to this bound could not change which candidate it
  // tries first; the default, infinity, never lets it.
  [[nodiscard]] virtual float confidence_bound() const { return std::numeric_limits<float>::infinity(); }
  // Compresses one slice. The result's texts may view the slice or the
  // context's arena.
  [[nodiscard]] virtual CompressResult compress(const text_slicer::Slice& slice,
                                                const PluginContext& ctx) const = 0;
  [[nodiscard]] virtual Fidelity fidelity() const { return Fidelity::Lossy; }
  // Literals that every compact form `decode` rewrites contains (for
  // example "$PY|"). Restoration shows the plugin only text it wrote; text
  // that merely looks like its forms is kept away from it (the contract in
  // core/rehydration_pipeline/pipeline.hpp), and `decode` runs only when
  // one of them occurs in the text. Empty when `decode` changes nothing.
  // Each is at least two bytes long and none starts with "$Q", "Q" or a
  // digit, which could start inside a shield reference.
  [[nodiscard]] virtual std::span<const std::string_view> decoder_literals() const { return {}; }
  // How much of the text `decode` is shown; see DecoderReach. A decoder
  // that declares Lines must give, for a text of several lines, what it
  // gives for each line apart, joined in order.
  [[nodiscard]] virtual DecoderReach decoder_reach() const { return DecoderReach::Text; }
  // Rebuilds the plugin's own compact forms in `text`; every other byte,
  // line ends included, passes unchanged. Dictionary references are
  // restoration's to expand: a decoder resolves them only inside its own
  // rows, and asks `dict.take_expansion` before writing more than a row
  // holds (a repeat count). A text holding none of its forms is answered
  // Decoded::unchanged(), not copied.
  [[nodiscard]] virtual Decoded decode(std::string_view text, const dictionary_engine::Dictionary& dict) const {
    (void)text;
    (void)dict;
    return Decoded::unchanged();
  }
  // The least that `decode` takes from restoration's budget
  // (dictionary_engine::Dictionary::budget) when it restores `text`, a text
  // holding its literals as restoration hands a decoder of lines its lines.
  // Restoration adds these up before the decoders write and refuses at once
  // a document whose lines it cannot pay for, as it would after writing them:
  // a price above what `decode` takes would refuse a document that restores.
  // Only decoders of lines are asked; 0, the default, is always right.
  [[nodiscard]] virtual std::size_t decode_price(std::string_view text,
                                                 const dictionary_engine::Dictionary& dict) const {
    (void)text;
    (void)dict;
    return 0;
  }
  // The text `decode` gives: its own, or `text` again when unchanged.
  [[nodiscard]] std::string decompress(std::string_view text, const dictionary_engine::Dictionary& dict) const {
    return decode(text, dict).text_or(text);
  }
  // What this plugin reads of a call's surroundings (its override files),
  // read once at the entry of every compression and handed back through
  // PluginContext::environment; null when it reads nothing. Restoration
  // never asks.
  [[nodiscard]] virtual std::shared_ptr<const void> read_surroundings() const { return nullptr; }
  // Plugins that re-compress the text tokens of this plugin's result, in order.
  [[nodiscard]] virtual std::vector<std::string_view> next_plugins() const { return {}; }
  [[nodiscard]] virtual std::string normalize(std::string_view text) const { return std::string(text); }
  // The inner document of a wrapped text, when this plugin recognises the wrapping.
  [[nodiscard]] virtual std::optional<std::string> unwrap(std::string_view text) const {
    (void)text;
    return std::nullopt;
  }
  // unwrap as the dispatcher asks it, again on each inner document until it
  // stays the same: `earlier` is what this plugin handed with `text` when
  // `text` is the inner document it gave last; empty otherwise.
  [[nodiscard]] virtual std::optional<Unwrapped> unwrap_prepared(std::string_view text,
                                                                 const Prepared& earlier) const {
    (void)earlier;
    std::optional<std::string> inner = unwrap(text);
    if (!inner) return std::nullopt;
    return Unwrapped{std::move(*inner), {}};
  }
  // Splits a small document into an already condensed skin and an inner text.
  [[nodiscard]] virtual std::optional<PeeledDocument> peel_document(std::string_view text) const {
    (void)text;
    return std::nullopt;
  }
};

using PluginList = std::vector<std::unique_ptr<Plugin>>;

}  // namespace quellarix::core::plugin
