// How the bzr line compactors read and write lines: each line trimmed, blank
// ones skipped, the kept ones joined with "\n"; and the noise test every
// pass makes, which never takes a failure line. Internal to the backend.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/text/text.hpp"
#include "plugins/vcs_bzr_plugin/methods.hpp"
#include "plugins/vcs_plugin/record_kit.hpp"

namespace quellarix::plugins::vcs_bzr_plugin::methods {

// Calls `rewrite(t)` on every non-blank line of `text`, trimmed, and joins
// the lines it keeps (nullopt drops one) with "\n".
template <class Rewrite>
std::string rewrite_lines(std::string_view text, Rewrite&& rewrite) {
  std::string out;
  for (std::string_view line : core::text::each_line(text)) {
    const std::string_view t = core::text::trim(line);
    if (t.empty()) continue;
    std::optional<std::string> kept = rewrite(t);
    if (!kept) continue;
    if (!out.empty()) out.push_back('\n');
    out.append(*kept);
  }
  return out;
}

// Noise a pass drops: never a failure line, whatever it says.
[[nodiscard]] inline bool drops_as_noise(std::string_view t) {
  return vcs_plugin::kit::drops_as_noise(t, is_bzr_noise);
}

}  // namespace quellarix::plugins::vcs_bzr_plugin::methods
