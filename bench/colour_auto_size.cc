// The size of a mixed batch of colour scans (Letter, 300 dpi, tinted paper and sensor noise:
// black text, text with a logo, with a grey picture, with a red stamp) saved by pagimo-save as it
// is and with --colour-auto, against all-colour JPEG made by cjpeg -quality 80 and img2pdf when
// both are installed. Prints the document sizes and their ratios, and the time of each save.

#include "command_timing.h"
#include "clean/drawn_layers.h"
#include "clean/drawn_pages.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace pagimo;
namespace drawn = pagimo::clean::testing;

struct TPageKind {
    const char* Name;
    drawn::TLayers Layers;
};

// An office batch: mostly plain text, some pages with colour or a picture.
const std::vector<TPageKind>& batch() {
    static const std::vector<TPageKind> kinds = {
        {"text", {drawn::BlackText, drawn::TintAndNoise}},
        {"text_logo", {drawn::BlackText, drawn::Logo, drawn::TintAndNoise}},
        {"text", {drawn::BlackText, drawn::TintAndNoise}},
        {"text_grey_picture", {drawn::BlackText, drawn::GreyPicture, drawn::TintAndNoise}},
        {"text", {drawn::BlackText, drawn::TintAndNoise}},
        {"text_red_stamp", {drawn::BlackText, drawn::RedStamp, drawn::TintAndNoise}},
        {"text", {drawn::BlackText, drawn::TintAndNoise}},
        {"text_logo", {drawn::BlackText, drawn::Logo, drawn::TintAndNoise}},
    };
    return kinds;
}

bench::Folder& folder() {
    static bench::Folder scratch("pagimo-colour-auto-bench");
    return scratch;
}

// The pages as PPM files, drawn once.
const std::string& inputList() {
    static const std::string list = [] {
        std::string names;
        for (std::size_t i = 0; i < batch().size(); ++i) {
            const std::string name = folder().file("page" + std::to_string(i) + ".ppm");
            drawn::WritePnm(drawn::Painted(batch()[i].Layers, imaging::pf24RGB), name);
            names += " '" + name + "'";
        }
        return names;
    }();
    return list;
}

std::map<std::string, std::uintmax_t> g_bytes;  // document size of each way of saving

void timeSave(benchmark::State& state, const std::string& name, const std::string& command, const std::string& output) {
    inputList();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    g_bytes[name] = std::filesystem::file_size(output);
    state.counters["bytes_per_page"] = static_cast<double>(g_bytes[name]) / static_cast<double>(batch().size());
}

void BM_PagimoSave(benchmark::State& state, const char* options) {
    const std::string output = folder().file("pagimo.pdf");
    timeSave(state, std::string("pagimo-save") + (*options ? " " : "") + options,
             "'" PAGIMO_SAVE_PROGRAM "' " + std::string(options) + " '" + output + "'" + inputList(), output);
}

bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

void BM_CjpegImg2pdf(benchmark::State& state) {
    if (!installed("cjpeg") || !installed("img2pdf")) {
        state.SkipWithError("cjpeg or img2pdf is not installed");
        return;
    }
    inputList();
    const std::string output = folder().file("img2pdf.pdf");
    std::string command, jpegs;
    for (std::size_t i = 0; i < batch().size(); ++i) {
        const std::string stem = folder().file("page" + std::to_string(i));
        command += "cjpeg -quality 80 -outfile '" + stem + ".jpg' '" + stem + ".ppm' && ";
        jpegs += " '" + stem + ".jpg'";
    }
    // img2pdf chatters on stdout; its exit status tells failure.
    timeSave(state, "cjpeg -quality 80 + img2pdf", command + "img2pdf -o '" + output + "'" + jpegs + " >/dev/null 2>&1",
             output);
}

// A few whole runs: each saves the batch, seconds of work.
constexpr int kRuns = 3;
BENCHMARK_CAPTURE(BM_PagimoSave, as_scanned, "")->Unit(benchmark::kMillisecond)->Iterations(kRuns)->UseRealTime();
BENCHMARK_CAPTURE(BM_PagimoSave, colour_auto, "--colour-auto")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRuns)
    ->UseRealTime();
BENCHMARK(BM_CjpegImg2pdf)->Unit(benchmark::kMillisecond)->Iterations(kRuns)->UseRealTime();

// The one-page document of the first page of each kind, as saved and with --colour-auto.
void printKinds() {
    std::cout << "  one page of each kind, KiB as saved -> with --colour-auto:\n";
    std::vector<std::string> done;
    for (std::size_t i = 0; i < batch().size(); ++i) {
        const std::string kind = batch()[i].Name;
        if (std::find(done.begin(), done.end(), kind) != done.end()) continue;
        done.push_back(kind);
        const std::string page = " '" + folder().file("page" + std::to_string(i) + ".ppm") + "'";
        std::uintmax_t bytes[2] = {};
        const char* options[2] = {"", "--colour-auto "};
        for (int way = 0; way < 2; ++way) {
            const std::string output = folder().file("one.pdf");
            if (std::system(
                    ("'" PAGIMO_SAVE_PROGRAM "' " + std::string(options[way]) + "'" + output + "'" + page).c_str()) !=
                0)
                return;
            bytes[way] = std::filesystem::file_size(output);
        }
        std::cout << "    " << std::left << std::setw(20) << kind << std::right << std::setw(10) << bytes[0] / 1024.0
                  << " -> " << std::setw(9) << bytes[1] / 1024.0 << "  x"
                  << static_cast<double>(bytes[1]) / static_cast<double>(bytes[0]) << "\n";
    }
}

void printSizes() {
    const auto base = g_bytes.find("pagimo-save");
    if (base == g_bytes.end()) return;
    std::cout << "\n" << batch().size() << " Letter colour pages at 300 dpi:";
    for (const TPageKind& kind : batch()) std::cout << " " << kind.Name;
    std::cout << "\n" << std::fixed << std::setprecision(2);
    for (const auto& [name, bytes] : g_bytes)
        std::cout << "  " << std::left << std::setw(30) << name << std::right << std::setw(10) << bytes / 1024.0
                  << " KiB  x" << static_cast<double>(bytes) / static_cast<double>(base->second) << " of pagimo-save\n";
    printKinds();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printSizes();
    benchmark::Shutdown();
    return 0;
}
