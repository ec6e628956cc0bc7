// Cost of classifying one slice, the work the content analyser does for
// nearly every slice of a compression.
#include <benchmark/benchmark.h>

#include <string>

#include "core/content_classifier/corpus_tokens.hpp"
#include "core/content_classifier/features.hpp"

namespace {

using namespace quellarix::core::content_classifier;

// Each count adds two lines, a compiler warning and a linker error, and one closing line follows:
// an argument of 4 gives 9 lines. Only the number in the file name changes from one pair to the
// next.
std::string compiler_slice(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "src/render/mesh_" + std::to_string(i) +
            ".cpp:42:7: warning: unused variable 'count' [-Wunused-variable]\n";
    text += "/usr/bin/ld: undefined reference to `Mesh::upload()'\n";
  }
  text += "collect2: error: ld returned 1 exit status\n";
  return text;
}

void BM_Tokenize(benchmark::State& state) {
  const std::string text = compiler_slice(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The tokens are built anew in each pass, so construction and destruction are both part of the
    // time.
    corpus_tokens::TokenizedText tokens(text);
    benchmark::DoNotOptimize(tokens.tokens().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Tokenize)->Arg(4)->Arg(64)->Arg(1024);

void BM_Classify(benchmark::State& state) {
  // The model is fetched once ahead of the loop, which leaves only classify() in the timing.
  const NaiveBayesClassifier& model = features::classifier();
  const std::string text = compiler_slice(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(model.classify(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Classify)->Arg(4)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
