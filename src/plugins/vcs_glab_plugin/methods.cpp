#include "plugins/vcs_glab_plugin/methods.hpp"

#include "core/text/text.hpp"

namespace quellarix::plugins::vcs_glab_plugin::methods {

bool is_glab_log_block(std::string_view text) {
  return core::text::trim_start(core::text::first_non_blank_line(text)).starts_with("glab ");
}

}  // namespace quellarix::plugins::vcs_glab_plugin::methods
