// SPDX-License-Identifier: MIT
// The PNG encoder against a plain memory copy of the same frame.
//
// The encoder is a copy of the rows into stored blocks plus CRC-32 and
// Adler-32 over them, so a copy is its natural floor. Sizes: the default
// window (960 x 680) and the largest allowed one (7680 x 4320).
//
//   Copy          memcpy of the frame into a buffer allocated once
//   CopyFresh     memcpy into a new buffer each time, as the encoder allocates
//   EncodeMemory  the whole IDAT chunk built in memory
//   EncodeFile    mt_write_png_rgb to /dev/null (adds the write calls)
#include "toolkit/moth_png.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> frame(int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31 + (i >> 11));
    return rgb;
}

void set_size(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["frame_MB"] = double(bytes) / 1e6;
}

void Copy(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint8_t> rgb = frame(w, h), out(rgb.size());
    for (auto _ : state) {
        std::memcpy(out.data(), rgb.data(), rgb.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_size(state, rgb.size());
}

void CopyFresh(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint8_t> rgb = frame(w, h);
    for (auto _ : state) {
        std::vector<uint8_t> out(rgb.size());
        std::memcpy(out.data(), rgb.data(), rgb.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_size(state, rgb.size());
}

void EncodeMemory(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint8_t> rgb = frame(w, h);
    for (auto _ : state) {
        std::vector<uint8_t> chunk = mt_png_detail::build_idat_chunk(w, h, rgb.data());
        benchmark::DoNotOptimize(chunk.data());
    }
    set_size(state, rgb.size());
}

void EncodeFile(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint8_t> rgb = frame(w, h);
    std::string error;
    for (auto _ : state) {
        if (!mt_write_png_rgb("/dev/null", w, h, rgb, error)) state.SkipWithError(error.c_str());
    }
    set_size(state, rgb.size());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({960, 680})->Args({7680, 4320})->Unit(benchmark::kMillisecond);
}

BENCHMARK(Copy)->Apply(sizes);
BENCHMARK(CopyFresh)->Apply(sizes);
BENCHMARK(EncodeMemory)->Apply(sizes);
BENCHMARK(EncodeFile)->Apply(sizes);

}  // namespace
