// Settings of log-line regrouping, held by the pipeline configuration.
#pragma once

#include <cstddef>

namespace quellarix::core::log_reorderer {

struct ReorderConfig {
  size_t max_buffered_lines = 100000;
  bool enabled = false;
  bool inherit_context = true;
  bool sort_groups = true;
};

}  // namespace quellarix::core::log_reorderer
