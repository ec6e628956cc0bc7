#include "plugins/vcs_repo_plugin/methods.hpp"

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_repo_plugin::methods {

bool is_repo_log_block(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("repo ");
}

}  // namespace quellarix::plugins::vcs_repo_plugin::methods
