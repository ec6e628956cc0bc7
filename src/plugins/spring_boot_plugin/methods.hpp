// The line rewrite of the Spring Boot plugin, exposed so that it can be
// checked without a slice around it.
#pragma once

#include <string>
#include <string_view>

#include "core/dictionary_engine/engine.hpp"
#include "plugins/spring_boot_plugin/plugin.hpp"

namespace quellarix::plugins::spring_boot_plugin::methods {

// Whether some line of the text is an INFO or DEBUG line in Spring Boot's
// console layout.
bool has_lifecycle_line(std::string_view text);

// Download lines as "{verb} from {repo} {url}[ ({meta})]", console lines as
// "{logger} {message}" or "  Init bean {name}", every other line copied;
// each line ends with "\n" except the last, which keeps the text's own
// final line end.
std::string compact_spring_output(std::string_view text, const core::dictionary_engine::DictionaryEngine& dict,
                                  const SpringBootOptions& options);

}  // namespace quellarix::plugins::spring_boot_plugin::methods
