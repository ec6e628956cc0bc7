// The dictionary engine: the handle plugins register paths, packages and
// macros through during a compression, backed by the shared manager.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/dictionary_engine/dictionary.hpp"

namespace quellarix::core::dictionary_manager {
class DictionaryManager;
}

namespace quellarix::core::dictionary_engine {

// The handle plugins register texts through. Without a manager (no-dictionary
// mode) every operation returns its input and registers nothing. The manager
// itself stays behind the engine: what a plugin needs of it is an operation
// here, so that the engine alone decides what no-dictionary mode means.
class DictionaryEngine {
 public:
  // No-dictionary mode.
  DictionaryEngine() = default;
  static DictionaryEngine with_manager(std::shared_ptr<dictionary_manager::DictionaryManager> manager);

  // Whether texts are registered at all: false in no-dictionary mode, where
  // a "$" reference would stand for nothing.
  [[nodiscard]] bool referencing() const { return manager_ != nullptr; }

  // Registers the directory part of the path and returns the path with that
  // part replaced by its reference, the separator and file name kept as they
  // were: /home/user/project/src/main.c becomes $P1/main.c. A path ending in a
  // separator, or with no separator past its first byte, is registered whole.
  std::string add_path_layered(std::string_view path) const;

  // What add_path_layered registers of `path`, given the offset of the
  // path's last separator (npos when it has none): a leading part of the
  // path, or empty when add_path_layered gives the path back unchanged. The
  // result of add_path_layered is then path_reference(part) followed by the
  // rest of the path. For a scanner that already knows the separator.
  [[nodiscard]] std::string_view layered_part(std::string_view path, std::size_t last_separator) const;

  // The reference of a part layered_part gave (registered when new).
  std::string path_reference(std::string_view part) const;

  // The manager's macro reference for the text (texts under 10 bytes stay).
  std::string add_macro(std::string_view text) const;

  // The manager's package reference for the name (names under 5 bytes stay).
  std::string add_package(std::string_view name) const;

  // For a known path reference whose path has more than two "/"-pieces, a
  // short display form "{first}/.../{last}"; any other text unchanged.
  std::string skeletonize_path(std::string_view text) const;

  // The text registered behind a "$P", "$PK", "$M", "$C" or "$Q" reference;
  // nothing for another text, and always nothing in no-dictionary mode.
  [[nodiscard]] std::optional<std::string> find_reference(std::string_view reference) const;

  // What is registered so far, as the output dictionary would show it; an
  // empty dictionary in no-dictionary mode.
  [[nodiscard]] Dictionary snapshot() const;

  // The manager, for the core components that hand it on (the result nets,
  // the path optimizer's blocks, line de-duplication); nullptr in
  // no-dictionary mode. Plugins use the operations above.
  [[nodiscard]] dictionary_manager::DictionaryManager* manager() const { return manager_.get(); }

 private:
  std::shared_ptr<dictionary_manager::DictionaryManager> manager_;
};

// Errors of the dictionary subsystem. No dictionary operation produces one
// today; the type is the payload of the pipeline's dictionary error.
struct DictError {
  enum class Kind : std::uint8_t {
    TokenConflict,
    TypeNotRegistered,
    Serialization,
    Io,
    EntryNotFound,
    TypeNotFound,
  };

  Kind kind = Kind::EntryNotFound;
  std::string detail;

  // "E_DICT_...:{detail}", no blank after the colon.
  std::string message() const;

  friend bool operator==(const DictError&, const DictError&) = default;
};

}  // namespace quellarix::core::dictionary_engine
