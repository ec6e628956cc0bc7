// Settings of line de-duplication, held by the pipeline configuration.
#pragma once

#include <cstddef>

namespace quellarix::core::dedup_engine {

struct DedupConfig {
  size_t min_tokens = 3;
  size_t seen_capacity = 1000000;
  size_t macro_capacity = 200000;
};

}  // namespace quellarix::core::dedup_engine
