/*
 * Joins the tokens' own texts in order into one string, references left as written.
 */
#include "core/rehydration_pipeline/types.hpp"

namespace quellarix::core::rehydration_pipeline {

std::string rehydrate_tokens(const compression::TokenList& tokens,
                             const dictionary_engine::Dictionary& /*dictionary*/) {
  // Summed first so that the appends fit one allocation.
  size_t total = 0;
  for (const auto& t : tokens) total += t.str().size();
  std::string out;
  out.reserve(total);
  for (const auto& t : tokens) out.append(t.str());
  return out;
}

}  // namespace quellarix::core::rehydration_pipeline
