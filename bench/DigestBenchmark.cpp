// Payload digests and the Base64 text of helper requests, per megabyte of clipboard data.
#include "CorvaleCore/runtime/Base64.h"
#include "CorvaleCore/runtime/Sha256.h"

#include <benchmark/benchmark.h>

namespace {

// Keeps the low eight bits of each product, giving 0, 131, 6 and so on. As 131 is odd, all 256
// byte values occur before the pattern repeats, and every run hashes the same data.
corvale::Bytes payload(std::size_t size) {
    corvale::Bytes bytes(size);
    for (std::size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<std::uint8_t>(index * 131);
    return bytes;
}

void Sha256OfPayload(benchmark::State& state) {
    // Built before the loop, so that filling it is not timed.
    const corvale::Bytes bytes = payload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(corvale::Sha256::digest(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Sha256OfPayload)->Arg(1 << 10)->Arg(1 << 20)->Arg(20 << 20);

void Base64RoundTrip(benchmark::State& state) {
    const corvale::Bytes bytes = payload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(corvale::base64Decode(corvale::base64Encode(bytes)));
    // Counts the raw payload once per round trip, not the longer Base64 text.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Base64RoundTrip)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
