// Application context: building it, checking a call, and serving the largest
// embedded asset next to a bare brotli decode of the same bytes (serving should
// cost at most 1.2x the bare decode).

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <vector>

#include "shell/assets/server.hpp"
#include "shell/context/context.hpp"

namespace {
using namespace calvex::shell;

// Built once on first use and shared by every benchmark below, so only BM_BuildAppContext pays the
// build cost inside its timed loop.
const AppContext& context() {
  static const AppContext built = build_app_context(embedded_web_assets());
  return built;
}

const AssetRecord* largest_asset() {
  const auto entries = context().assets->assets().entries;
  if (entries.empty()) return nullptr;
  // Picks the entry with the greatest plain_size; on a tie std::ranges::max_element keeps the
  // first. An empty list gives nullptr, which the two asset benchmarks turn into a skip.
  return &*std::ranges::max_element(entries, {}, &AssetRecord::plain_size);
}

void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration builds a fresh context from the embedded assets and drops it, so the time
    // includes teardown as well as construction.
    AppContext built = build_app_context(embedded_web_assets());
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_BuildAppContext)->Unit(benchmark::kMicrosecond);

void BM_CheckOwnCommand(benchmark::State& state) {
  const AclAuthority& acl = *context().authority;
  const Caller caller{"main", "main", CallerOrigin::local()};
  // The result goes to DoNotOptimize so the check cannot be dropped as unused. The three check
  // benchmarks share this caller and differ only in the command name.
  for (auto _ : state) benchmark::DoNotOptimize(acl.check("setup_check_update", caller));
}
BENCHMARK(BM_CheckOwnCommand);

void BM_CheckFetchWithScope(benchmark::State& state) {
  const AclAuthority& acl = *context().authority;
  const Caller caller{"main", "main", CallerOrigin::local()};
  for (auto _ : state) benchmark::DoNotOptimize(acl.check("plugin:http|fetch", caller));
}
BENCHMARK(BM_CheckFetchWithScope);

void BM_CheckRefused(benchmark::State& state) {
  const AclAuthority& acl = *context().authority;
  const Caller caller{"main", "main", CallerOrigin::local()};
  for (auto _ : state) benchmark::DoNotOptimize(acl.check("plugin:opener|open_url", caller));
}
BENCHMARK(BM_CheckRefused);

void BM_ServeLargestAsset(benchmark::State& state) {
  const AssetRecord* asset = largest_asset();
  // SkipWithError marks the run as failed, and returning here means the timed loop never starts.
  if (!asset) return state.SkipWithError("built without a web front end");
  const SecuritySettings& security = context().configuration.app.security;
  for (auto _ : state) {
    AssetResponse response = serve_asset(*context().assets, security, asset->key);
    benchmark::DoNotOptimize(response.body.data());
  }
  // Throughput counts decoded bytes, as the bare decode does, so both rates compare directly: 1000
  // iterations of a 200000-byte asset report 200000000 bytes.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(asset->plain_size));
  state.SetLabel(std::string(asset->key));
}
BENCHMARK(BM_ServeLargestAsset)->Unit(benchmark::kMicrosecond);

void BM_BareBrotliDecodeOfLargestAsset(benchmark::State& state) {
  const AssetRecord* asset = largest_asset();
  if (!asset) return state.SkipWithError("built without a web front end");
  for (auto _ : state) {
    // The output buffer is allocated inside the loop, so its allocation is timed together with the
    // decode; size goes in as the capacity and comes back as the decoded length.
    std::vector<std::uint8_t> plain(asset->plain_size);
    std::size_t size = plain.size();
    BrotliDecoderDecompress(asset->compressed.size(), asset->compressed.data(), &size, plain.data());
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(asset->plain_size));
}
BENCHMARK(BM_BareBrotliDecodeOfLargestAsset)->Unit(benchmark::kMicrosecond);

void BM_ServeApplicationPage(benchmark::State& state) {
  const SecuritySettings& security = context().configuration.app.security;
  // Serves the path "/", unlike the asset key used above.
  for (auto _ : state) benchmark::DoNotOptimize(serve_asset(*context().assets, security, "/"));
}
BENCHMARK(BM_ServeApplicationPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
