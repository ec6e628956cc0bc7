// The compactor of the Terraform plugin, exposed so that it can be checked
// apart from the escape removal, error-signal and never-expand steps around it.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"

namespace quellarix::plugins::terraform_plugin::methods {

// The one-letter action of a resource header's announced action ("will be
// created" gives "A"): A, D, M, R, or "*" for anything else.
std::string_view action_letter(std::string_view action);

// The anchor line; "PLAN: +a ~c -d" from the last plan summary; one
// "{letter} {address}" line per resource header (an address that "will be"
// or "must be" acted on: "must be replaced" gives "R") and every error line, in
// input order; "computed: {n} attrs" for the (known after apply) lines. A
// short output instead gets one status line ("ST:[CLEAN]", "IMPORT:
// successful", "WS: * name" or the version line). A text with nothing beyond
// the anchor comes back unchanged. Addresses go through the dictionary.
std::string compact_terraform(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::terraform_plugin::methods
