// Writing a page row by row: the buffered file stream against a system call per row.

#include "platform/stream.h"
#include "platform/temp_file.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <vector>

namespace {

using pagimo::platform::TempFile;

constexpr std::size_t kRowBytes = 2550 * 3;  // a 300-dpi colour row of a Letter page
constexpr int kRows = 3300;                   // 11 inches at 300 dpi

void BM_FileStreamRows(benchmark::State& state) {
    const std::vector<std::uint8_t> row(kRowBytes, 0x5A);
    for (auto _ : state) {
        TempFile file;
        for (int y = 0; y < kRows; ++y) file.write(row.data(), row.size());
        file.seek(0, pagimo::platform::SeekOrigin::Begin);  // writes out the buffer
    }
    state.SetBytesProcessed(state.iterations() * kRows * static_cast<std::int64_t>(kRowBytes));
}
BENCHMARK(BM_FileStreamRows)->Unit(benchmark::kMillisecond);

// The same rows with one write(2) each, for comparison.
void BM_SystemCallPerRow(benchmark::State& state) {
    const std::vector<std::uint8_t> row(kRowBytes, 0x5A);
    for (auto _ : state) {
        char path[] = "/tmp/pagimo-bench-XXXXXX";
        const int fd = ::mkstemp(path);
        ::unlink(path);
        for (int y = 0; y < kRows; ++y) benchmark::DoNotOptimize(::write(fd, row.data(), row.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * kRows * static_cast<std::int64_t>(kRowBytes));
}
BENCHMARK(BM_SystemCallPerRow)->Unit(benchmark::kMillisecond);

// Small rows show the difference best: a bilevel row of a 300-dpi page is 319 bytes.
void BM_FileStreamSmallRows(benchmark::State& state) {
    const std::vector<std::uint8_t> row(319, 0xFF);
    for (auto _ : state) {
        TempFile file;
        for (int y = 0; y < kRows * 4; ++y) file.write(row.data(), row.size());
        file.seek(0, pagimo::platform::SeekOrigin::Begin);
    }
}
BENCHMARK(BM_FileStreamSmallRows)->Unit(benchmark::kMillisecond);

void BM_SystemCallPerSmallRow(benchmark::State& state) {
    const std::vector<std::uint8_t> row(319, 0xFF);
    for (auto _ : state) {
        char path[] = "/tmp/pagimo-bench-XXXXXX";
        const int fd = ::mkstemp(path);
        ::unlink(path);
        for (int y = 0; y < kRows * 4; ++y) benchmark::DoNotOptimize(::write(fd, row.data(), row.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_SystemCallPerSmallRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
