// Reading a call body that is one object of many keys: the time should grow about linearly
// with the key count (128k keys about 8x the time of 16k), so no page can hold a worker for
// long with a body the size limit admits. Beside it, the JSON reader's own tree builder on
// the same text, for comparison at the smaller sizes.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "shell/ipc/body.hpp"

namespace {
using namespace calvex::shell;

std::string object_of_keys(std::int64_t count) {
  std::string text = "{";
  for (std::int64_t i = 0; i < count; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

void BM_ReadCallBodyOfManyKeys(benchmark::State& state) {
  const std::string text = object_of_keys(state.range(0));
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    auto body = read_call_body(bytes, "application/json");
    benchmark::DoNotOptimize(body);
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadCallBodyOfManyKeys)->RangeMultiplier(2)->Range(16 << 10, 128 << 10)->Unit(benchmark::kMillisecond)->Complexity();

void BM_ReaderOwnTreeOfManyKeys(benchmark::State& state) {
  const std::string text = object_of_keys(state.range(0));
  for (auto _ : state) {
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(json);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReaderOwnTreeOfManyKeys)->RangeMultiplier(2)->Range(4 << 10, 16 << 10)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
