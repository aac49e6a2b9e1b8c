#pragma once
// WritePageFile and ReadPageFile of one page timed on a file of the process's own, for the
// benchmarks that weigh page files against other ways of keeping a page. Each gives the file's
// bytes.

#include "imaging/page_file.h"
#include "platform/temp_file.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pagimo::bench {

inline std::string PageFilePath() {
    return platform::temporaryFolder() + "pagimo_bench_page_" + std::to_string(::getpid());
}

inline void TimePageFileWrite(benchmark::State& state, const imaging::TPageBitmap& page, imaging::TPageFileSync sync) {
    const std::string path = PageFilePath();
    for (auto _ : state) imaging::WritePageFile(path, page, sync);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

inline void TimePageFileRead(benchmark::State& state, const imaging::TPageBitmap& page) {
    const std::string path = PageFilePath();
    imaging::WritePageFile(path, page, imaging::TPageFileSync::No);
    for (auto _ : state) {
        const imaging::TPageBitmap read = imaging::ReadPageFile(path);
        benchmark::DoNotOptimize(read.Bits());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

}  // namespace pagimo::bench
