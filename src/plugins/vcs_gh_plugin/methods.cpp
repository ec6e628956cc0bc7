#include "plugins/vcs_gh_plugin/methods.hpp"

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_gh_plugin::methods {

bool is_gh_log_block(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("gh ");
}

}  // namespace quellarix::plugins::vcs_gh_plugin::methods
