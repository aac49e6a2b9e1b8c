// The page store on Letter pages at 300 dpi (2550 x 3300), in one run:
//  - one colour page and one black-and-white page written to a page file (without the sync, as
//    a private spill, and with it, as the session folder's writer does) and read back, beside
//    the store before the session folder (zlib into one temporary file) on the same pages;
//  - pagimo-save of 50 colour pages against 5 to PDF: past 10 pages the store's files come
//    into play, so the cost per page should hardly grow; cjpeg -quality 80 + img2pdf of the
//    same PPM files give the usual tools' figure.
// Medians of a few repetitions (the machine is shared); the summary gives the ratios.

#include "page_file_timing.h"
#include "pdf_bench_pages.h"
#include "platform/error.h"
#include "platform/temp_file.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace pagimo;
using imaging::TPageBitmap;

enum Content { Colour, Bilevel };
const char* const kContentNames[] = {"colour", "black and white"};
constexpr int kRepetitions = 7;
constexpr int kFewPages = 5, kManyPages = 50;

const TPageBitmap& page(std::int64_t content)
{
    static const TPageBitmap pages[] = {bench::ColourScan(3), bench::TypedPage(3)};
    return pages[content];
}

// The store before the session folder (commit 37b8109): a page deflated at level 1 (a
// black-and-white page in stored blocks) into one temporary file, inflated back when asked for.
class TOldStore {
public:
    std::size_t write(const TPageBitmap& page)
    {
        z_stream z{};
        if (deflateInit(&z, page.PixelFormat() == imaging::pf1g ? Z_NO_COMPRESSION : 1) != Z_OK) throw std::bad_alloc();
        std::vector<std::uint8_t> bytes(deflateBound(&z, page.ByteSize()));
        z.next_in = const_cast<Bytef*>(page.Bits());
        z.avail_in = static_cast<uInt>(page.ByteSize());
        z.next_out = bytes.data();
        z.avail_out = static_cast<uInt>(bytes.size());
        const int status = deflate(&z, Z_FINISH);
        bytes.resize(z.total_out);
        deflateEnd(&z);
        if (status != Z_STREAM_END) throw std::runtime_error("cannot deflate the page");
        const bool written = m_file.seek(0, platform::SeekOrigin::Begin) == 0 && m_file.writeAll(bytes.data(), bytes.size()) &&
                             m_file.seek(0, platform::SeekOrigin::Begin) == 0;  // flushes
        if (!written || m_file.failed()) throw platform::Error("cannot write to " + m_file.name());
        m_length = bytes.size();
        return m_length;
    }

    TPageBitmap read(const TPageBitmap& like)
    {
        std::vector<std::uint8_t> bytes(m_length);
        if (m_file.seek(0, platform::SeekOrigin::Begin) != 0 || !m_file.readAll(bytes.data(), bytes.size()))
            throw platform::Error("cannot read back " + m_file.name());
        TPageBitmap page(like.Width(), like.Height(), like.PixelFormat());
        z_stream z{};
        if (inflateInit(&z) != Z_OK) throw std::bad_alloc();
        z.next_in = bytes.data();
        z.avail_in = static_cast<uInt>(bytes.size());
        z.next_out = page.Bits();
        z.avail_out = static_cast<uInt>(page.ByteSize());
        const int status = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (status != Z_STREAM_END || z.avail_out != 0) throw std::runtime_error("the page did not inflate whole");
        return page;
    }

private:
    platform::TempFile m_file;
    std::size_t m_length = 0;
};

void BM_PageFileWrite(benchmark::State& state)
{
    bench::TimePageFileWrite(state, page(state.range(0)), state.range(1) ? imaging::TPageFileSync::Yes : imaging::TPageFileSync::No);
    state.SetLabel(std::string(kContentNames[state.range(0)]) + (state.range(1) ? ", synced" : ""));
}

void BM_PageFileRead(benchmark::State& state)
{
    bench::TimePageFileRead(state, page(state.range(0)));
    state.SetLabel(kContentNames[state.range(0)]);
}

void BM_OldStoreWrite(benchmark::State& state)
{
    TOldStore store;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = store.write(page(state.range(0)));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel(kContentNames[state.range(0)]);
}

void BM_OldStoreRead(benchmark::State& state)
{
    TOldStore store;
    state.counters["bytes"] = static_cast<double>(store.write(page(state.range(0))));
    for (auto _ : state) {
        const TPageBitmap read = store.read(page(state.range(0)));
        benchmark::DoNotOptimize(read.Bits());
    }
    state.SetLabel(kContentNames[state.range(0)]);
}

// The colour pages as PPM files, which both pagimo-save and cjpeg read; made once.
struct Inputs {
    std::string folder;
    Inputs()
    {
        folder = (std::filesystem::temp_directory_path() / ("pagimo-store-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kManyPages; ++i) bench::WritePpm(bench::ColourScan(static_cast<std::uint32_t>(i + 1)), ppm(i));
    }
    ~Inputs()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::string ppm(int i) const { return file("page" + std::to_string(100 + i) + ".ppm"); }
};

const Inputs& inputs()
{
    static const Inputs files;
    return files;
}

// User time only: the system time of the same run varies several-fold on this kind of machine
// (the kernel clearing fresh pages), the user time hardly at all.
double childUserSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
}

// Runs the command once per iteration, with its user time and the document's bytes per page.
void timeCommand(benchmark::State& state, const std::string& command, const std::string& output)
{
    const double userStart = childUserSeconds();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    const auto pages = static_cast<double>(state.range(0));
    state.counters["user_s"] = (childUserSeconds() - userStart) / static_cast<double>(state.iterations());
    state.counters["bytes_per_page"] = static_cast<double>(std::filesystem::file_size(output)) / pages;
}

void BM_PagimoSave(benchmark::State& state)
{
    const std::string output = inputs().file("pagimo.pdf");
    std::string command = "'" PAGIMO_SAVE_PROGRAM "' '" + output + "'";
    for (int i = 0; i < state.range(0); ++i) command += " '" + inputs().ppm(i) + "'";
    timeCommand(state, command, output);
}

void BM_CjpegImg2pdf(benchmark::State& state)
{
    const std::string output = inputs().file("img2pdf.pdf");
    std::string command, jpegs;
    for (int i = 0; i < state.range(0); ++i) {
        const std::string jpeg = inputs().file("page" + std::to_string(100 + i) + ".jpg");
        command += "cjpeg -quality 80 -outfile '" + jpeg + "' '" + inputs().ppm(i) + "' && ";
        jpegs += " '" + jpeg + "'";
    }
    // img2pdf chatters on stdout; its exit status tells failure.
    timeCommand(state, command + "img2pdf -o '" + output + "'" + jpegs + " >/dev/null 2>&1", output);
}

void repeated(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->DisplayAggregatesOnly();
}

BENCHMARK(BM_PageFileWrite)->ArgsProduct({{Colour, Bilevel}, {0, 1}})->Apply(repeated);
BENCHMARK(BM_PageFileRead)->DenseRange(Colour, Bilevel)->Apply(repeated);
BENCHMARK(BM_OldStoreWrite)->DenseRange(Colour, Bilevel)->Apply(repeated);
BENCHMARK(BM_OldStoreRead)->DenseRange(Colour, Bilevel)->Apply(repeated);
BENCHMARK(BM_PagimoSave)->Arg(kFewPages)->Arg(kManyPages)->Iterations(1)->Apply(repeated);
BENCHMARK(BM_CjpegImg2pdf)->Arg(kFewPages)->Arg(kManyPages)->Iterations(1)->Apply(repeated);

// The medians, by benchmark and arguments ("BM_PageFileWrite/0/1").
struct Median {
    double seconds = 0;
    std::map<std::string, double> counters;
};
std::map<std::string, Median> g_medians;

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median" || r.error_occurred) continue;
            Median& m = g_medians[r.run_name.function_name + "/" + r.run_name.args];
            m.seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
            for (const auto& [name, counter] : r.counters) m.counters[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double ms(const std::string& name) { return g_medians[name].seconds * 1000; }
double bytes(const std::string& name) { return g_medians[name].counters["bytes"]; }

// Page file against the old store: ms per page and bytes on disk.
void pageSummary(Content content)
{
    const std::string c = "/" + std::to_string(content);
    const auto line = [](const std::string& what, double ours, double old, int digits) {
        std::cout << std::setprecision(digits) << "    " << what << ": " << ours << " / " << old << " = x"
                  << std::setprecision(2) << ours / old << "\n";
    };
    std::cout << "  " << kContentNames[content] << " (page file / old store):\n";
    line("write ms", ms("BM_PageFileWrite" + c + "/0"), ms("BM_OldStoreWrite" + c), 2);
    line("write ms, synced", ms("BM_PageFileWrite" + c + "/1"), ms("BM_OldStoreWrite" + c), 2);
    line("read ms", ms("BM_PageFileRead" + c), ms("BM_OldStoreRead" + c), 2);
    line("bytes on disk", bytes("BM_PageFileRead" + c), bytes("BM_OldStoreRead" + c), 0);
}

// The cost per page of many pages over that of a few.
double growth(const std::string& name, const std::string& counter = {})
{
    const auto cost = [&](int pages) {
        const Median& m = g_medians[name + "/" + std::to_string(pages)];
        return (counter.empty() ? m.seconds : m.counters.at(counter)) / pages;
    };
    return cost(kManyPages) / cost(kFewPages);
}

void saveSummary(const std::string& name, const std::string& title)
{
    const std::string few = name + "/" + std::to_string(kFewPages), many = name + "/" + std::to_string(kManyPages);
    if (!g_medians.count(few) || !g_medians.count(many)) return;
    std::cout << "  " << title << ": " << kFewPages << " pages " << ms(few) / 1000 << " s, " << kManyPages << " pages "
              << ms(many) / 1000 << " s; per page x" << growth(name) << " wall, x" << growth(name, "user_s") << " user time; "
              << std::setprecision(0) << g_medians[many].counters["bytes_per_page"] << std::setprecision(2)
              << " bytes per page\n";
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << std::fixed << std::setprecision(2);
    if (g_medians.count("BM_PageFileRead/0") && g_medians.count("BM_OldStoreRead/0")) {
        std::cout << "\nOne Letter page at 300 dpi (" << bench::kLetterWidth << " x " << bench::kLetterHeight
                  << "), medians of " << kRepetitions << " runs; ratio below 1: the page file is cheaper\n";
        pageSummary(Colour);
        pageSummary(Bilevel);
        const double read = ms("BM_PageFileRead/0");
        std::cout << "  target: a colour page read back in at most 20 ms: " << read << " ms, "
                  << (read <= 20 ? "met" : "NOT met") << "\n";
    }
    if (g_medians.count("BM_PagimoSave/" + std::to_string(kManyPages))) {
        std::cout << "\nPDF of colour pages, medians of " << kRepetitions << " runs; cost per page of " << kManyPages
                  << " pages over that of " << kFewPages << ":\n";
        saveSummary("BM_PagimoSave", "pagimo-save");
        saveSummary("BM_CjpegImg2pdf", "cjpeg -quality 80 + img2pdf");
        std::cout << "  target: pagimo-save's cost per page at most x1.2: "
                  << (growth("BM_PagimoSave") <= 1.2 ? "met" : "NOT met") << "\n";
    }
    benchmark::Shutdown();
    return 0;
}
