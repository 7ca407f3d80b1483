// SPDX-License-Identifier: MIT
// Cost of the case-insensitive containment: the ASCII path that every use inside the library takes,
// against the ICU case-folding path of other texts, and the family conversion built on it.
#include <benchmark/benchmark.h>
#include <tarvex/common.h>
#include <tarvex/string_additions.h>

namespace {

void BM_ContainsAscii(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tvx::containsString("MacBookPro11,1", "BOOK"));
}
BENCHMARK(BM_ContainsAscii);

void BM_ContainsUnicode(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        tvx::containsString("Stra\xC3\x9F"
                            "enbahn",
                            "STRASSE"));
}
BENCHMARK(BM_ContainsUnicode);

void BM_StringToFamily(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TVX_Common::stringToFamily("MacBookPro11,1"));
}
BENCHMARK(BM_StringToFamily);

}  // namespace
