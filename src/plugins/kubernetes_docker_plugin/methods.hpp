// The recognition phrases and rewrite steps of the container-tooling plugin,
// kept apart so each can be exercised on its own.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "core/regex/regex.hpp"

namespace quellarix::plugins::kubernetes_docker_plugin {

// Phrases of Docker builds and compose runs in ASCII-lower-cased text.
bool is_docker_ci_output(std::string_view lower_text);
// Phrases of kubectl applies, diffs and rollouts in ASCII-lower-cased text.
bool is_kubernetes_ci_output(std::string_view lower_text);

// JSON log records replaced by their messages: a one-line text or a single
// multi-line record as a whole, else record by record per line. Line ends
// of the text are kept; a text without a usable record comes back as it was.
std::string unwrap_json_records(std::string_view text);

// "namespace/pod-hash-suffix": groups "ns" and "pod".
const core::regex::Regex& pod_re();
// False only for texts pod_re finds nothing in: every match ends with "-",
// 5 to 10 lower-case letters or digits, "-" and 5 more.
[[nodiscard]] bool may_hold_pod_name(std::string_view text);
// Whether pod_re finds a name in the text, asking it only of the lines
// that may hold one.
[[nodiscard]] bool holds_pod_name(std::string_view text);

// A container or image id: 12 to 64 hex digits between word boundaries.
const core::regex::Regex& docker_id_re();
// False only for texts docker_id_re finds nothing in: every match is a run
// of 12 lower-case hex digits or more.
[[nodiscard]] bool may_hold_container_id(std::string_view text);

// Every "namespace/pod-hash-suffix" as "{namespace ref}/{pod ref}". A name
// directly followed by a letter, digit or "_" stays: its reference would run
// into that character and could not be expanded again.
std::string replace_pod_names(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict);

// Every container or image id (12 to 64 hex digits between word boundaries)
// as a path reference.
std::string replace_container_ids(std::string_view text,
                                  const core::dictionary_engine::DictionaryEngine& dict);

}  // namespace quellarix::plugins::kubernetes_docker_plugin
