// pagimo-save [OPTIONS] OUTPUT INPUT...: reads the pages of the image files, in order, gives
// them the save command's output parameters and writes them as one multi-page document. The
// cleaning options put each page through the program's own cleaning steps, and --ocr reads each
// page's text (after cleaning) for the PDF's text layer, on every core. Blank pages are left out,
// or written, in order, to a second document beside OUTPUT. SIGTERM, SIGINT and SIGHUP stop it
// before the document appears (status 1); an existing OUTPUT stays as it was.

#include "app/compress.h"
#include "app/scan_settings.h"
#include "clean/blank_page.h"
#include "clean/clean_page.h"
#include "clean/upright.h"
#include "imaging/document_writer.h"
#include "imaging/image_reader.h"
#include "imaging/page_bitmap.h"
#include "imaging/page_text.h"
#include "ocr/languages.h"
#include "ocr/ocr_error.h"
#include "ocr/recognizer_pool.h"
#include "pdf/pdf_save.h"
#include "platform/error.h"
#include "platform/idle_pool.h"
#include "platform/ordered_work.h"
#include "platform/stop_signal.h"
#include "tiff/tiff_save.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace pagimo;

constexpr int kUsageError = 2;
constexpr int kSaveError = 1;

constexpr std::string_view kUsage =
    "usage: pagimo-save [--ocr[=LANGS]] [--deskew] [--crop-borders] [--upright] [--blank=bin|drop\n"
    "                   [--blank-threshold=PERCENT]] [--colour-auto] OUTPUT INPUT...\n";

// A mistake on the command line: told with the usage, status 2.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class BlankPages { Keep, Bin, Drop };

struct TSaveOptions {
    std::optional<std::string> OcrLanguages;
    clean::TCleanSteps Steps;
    BlankPages Blank = BlankPages::Keep;
    std::string Output;
    std::vector<std::string> Inputs;
};

double thresholdPercent(std::string_view text) {
    const std::optional<double> value = app::ParseBlankThreshold(std::string(text));
    if (!value)
        throw TUsageError("--blank-threshold takes a percentage from 0 to 100, not \"" + std::string(text) + "\"");
    return *value;
}

// Options first, then OUTPUT and the inputs; "--" ends the options.
TSaveOptions parseArguments(int argc, char** argv) {
    TSaveOptions options;
    std::optional<double> threshold;
    std::vector<std::string_view> seen;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const std::optional<std::string_view> value =
            equals == std::string_view::npos ? std::nullopt : std::optional(argument.substr(equals + 1));
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            throw TUsageError(std::string(name) + " is given twice");
        seen.push_back(name);
        const auto flag = [&](bool& set) {
            if (value) throw TUsageError(std::string(name) + " takes no value");
            set = true;
        };
        if (name == "--ocr") {
            options.OcrLanguages = value ? std::string(*value) : std::string(ocr::kDefaultLanguages);
        } else if (name == "--deskew") {
            flag(options.Steps.Deskew);
        } else if (name == "--crop-borders") {
            flag(options.Steps.CropBorders);
        } else if (name == "--upright") {
            flag(options.Steps.Upright);
        } else if (name == "--colour-auto") {
            flag(options.Steps.ColourAuto);
        } else if (name == "--blank") {
            if (value == "bin")
                options.Blank = BlankPages::Bin;
            else if (value == "drop")
                options.Blank = BlankPages::Drop;
            else
                throw TUsageError("--blank takes bin or drop, not \"" + std::string(value.value_or("")) + "\"");
        } else if (name == "--blank-threshold") {
            threshold = thresholdPercent(value.value_or(""));
        } else {
            throw TUsageError("unknown option " + std::string(argument));
        }
    }
    if (threshold && options.Blank == BlankPages::Keep)
        throw TUsageError("--blank-threshold needs --blank=bin or --blank=drop");
    if (options.Blank != BlankPages::Keep)
        options.Steps.BlankThreshold = threshold.value_or(clean::kDefaultBlankThreshold);
    if (argc - i < 2) throw TUsageError("an OUTPUT and at least one INPUT are needed");
    options.Output = argv[i++];
    options.Inputs.assign(argv + i, argv + argc);
    return options;
}

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Where the blank pages of OUTPUT go: "<stem>-blank.<ext>" beside it.
std::string binPath(const std::string& output) {
    const std::size_t dot = output.find_last_of('.');
    return output.substr(0, dot) + "-blank" + output.substr(dot);
}

// A page's parameters as the strip gives a page loaded from a file.
imaging::TImageParams loadedParams(const imaging::TLoadedPage& page) {
    imaging::TImageParams params;
    params.Width = params.OriginalWidth = page.Bitmap.Width();
    params.Height = params.OriginalHeight = page.Bitmap.Height();
    params.DpiX = page.DpiX;
    params.DpiY = page.DpiY;
    return params;
}

enum class OutputKind { Tiff, Pdf, Unknown };

OutputKind outputKindOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "tif" || ext == "tiff") return OutputKind::Tiff;
    if (ext == "pdf") return OutputKind::Pdf;
    return OutputKind::Unknown;
}

app::TSaveFormat saveFormatOf(OutputKind kind) {
    return kind == OutputKind::Tiff ? app::TSaveFormat::Tiff : app::TSaveFormat::Pdf;
}

// A page read, cleaned and given its output parameters, with its text, on its way to a document.
struct TReadPage {
    imaging::TPageBitmap Bitmap;
    imaging::TImageParams Params;
    std::shared_ptr<const imaging::TPageText> Text;
    bool Blank = false;
    std::string Where;  // "FILE, page N"
};

// One document of the run, begun at its first page: a document that gets no page is never
// started, and the file it would replace stays as it was.
class TOutputDocument {
public:
    TOutputDocument(std::string path, OutputKind kind) : m_path(std::move(path)), m_kind(kind) {}

    void add(TReadPage&& page) {
        // The strip's own method for pages that become black and white.
        const imaging::TBilevelMethod method = imaging::kDefaultBilevelMethod;
        // Pages are coded on every core while the next ones are read; at most that many wait.
        const unsigned coders = platform::CoreCount();
        if (!m_writer) {
            if (m_kind == OutputKind::Tiff) {
                m_writer = std::make_unique<tiff::TTiffFileWriter>(m_path, method, platform::CommitMode::Replace, coders);
            } else {
                auto pdf = std::make_unique<pdf::TPdfFileWriter>(m_path, method, platform::CommitMode::Replace, coders);
                m_pdf = pdf.get();
                m_writer = std::move(pdf);
            }
        }
        if (m_pdf)
            m_pdf->add(std::move(page.Bitmap), page.Params, std::move(page.Text));
        else
            m_writer->add(std::move(page.Bitmap), page.Params);
        ++m_pages;
    }

    // Writes the document; nothing when it got no page.
    void finish() {
        if (m_writer) m_writer->finish();
    }

    int pages() const { return m_pages; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    OutputKind m_kind;
    int m_pages = 0;
    std::unique_ptr<imaging::TDocumentWriter> m_writer;
    pdf::TPdfFileWriter* m_pdf = nullptr;  // m_writer again, for the pages' text
};

// Orientation finders for pages cleaned side by side, one lent to each page at once. The first
// is made at once: orientation data that is not installed is told before any page is read.
using TUprightFinders = platform::TIdlePool<clean::TUprightFinder>;

// The cleaning steps read 1-bit, grey and colour pages; the others go as colour, as their JPEG would.
void makeCleanable(imaging::TPageBitmap& page, const std::string& where) {
    const imaging::TPixelFormat format = page.PixelFormat();
    if (format == imaging::pf1g || format == imaging::pf8g || format == imaging::pf24RGB) return;
    try {
        page.ConvertTo(imaging::pf24RGB);
    } catch (const std::invalid_argument& error) {
        throw platform::Error("Cannot clean \"" + where + "\": " + error.what());
    }
}

// What a worker does to one page: cleaning, then the output parameters of what the cleaning
// left, then the text of a page that is kept.
void workOn(TReadPage& page, const clean::TCleanSteps& steps, app::TSaveFormat format, TUprightFinders* finders,
            ocr::TRecognizerPool* engines) {
    if (steps.Any()) {
        makeCleanable(page.Bitmap, page.Where);
        try {
            std::optional<TUprightFinders::TLoan> loan;
            if (finders) loan.emplace(*finders);
            const clean::TUprightFinder none;
            const clean::TUprightFinder& upright = loan ? **loan : none;
            page.Blank = clean::CleanPage(page.Bitmap, page.Params.DpiX, steps, upright).Blank;
        } catch (const std::exception& error) {
            throw platform::Error("Cannot clean \"" + page.Where + "\": " + error.what());
        }
        page.Params.Width = page.Bitmap.Width();
        page.Params.Height = page.Bitmap.Height();
    }
    app::CompressPage(page.Params, page.Bitmap.PixelFormat(), page.Bitmap.Height(), format);
    if (engines && !page.Blank) {
        try {
            page.Text = std::make_shared<const imaging::TPageText>(engines->Recognize(page.Bitmap, page.Params.DpiX));
        } catch (const ocr::TRecognitionError& error) {
            throw platform::Error("Cannot read the text of \"" + page.Where + "\": " + error.what());
        }
    }
}

class TSaveRun {
public:
    TSaveRun(const TSaveOptions& options, OutputKind kind, std::unique_ptr<TUprightFinders> finders,
             std::unique_ptr<ocr::TRecognizerPool> engines)
        : m_options(options),
          m_format(saveFormatOf(kind)),
          m_finders(std::move(finders)),
          m_engines(std::move(engines)),
          m_output(options.Output, kind),
          m_bin(binPath(options.Output), kind) {}

    int run() {
        if (m_options.Steps.Any() || m_engines)
            readWorked();
        else
            readPlain();
        m_output.finish();
        m_bin.finish();
        return report();
    }

private:
    // Page by page, from the files to the document: a page read is compressed and handed to the
    // writer before the next one is read, so a long batch never waits in memory or on the disk.
    // The writer may code it while the next one is read.
    void readPlain() {
        for (const std::string& input : m_options.Inputs)
            imaging::ReadImageFile(input, [&](imaging::TLoadedPage&& loaded) {
                TReadPage page{std::move(loaded.Bitmap), loadedParams(loaded), nullptr, false, {}};
                app::CompressPage(page.Params, page.Bitmap.PixelFormat(), page.Bitmap.Height(), m_format);
                take(std::move(page));
            });
    }

    // The same, each page cleaned and read on a core of its own while the next pages are read
    // in; the documents take them in order.
    void readWorked() {
        platform::TOrderedWork<TReadPage> work(platform::CoreCount());
        for (const std::string& input : m_options.Inputs) {
            int pageNumber = 0;
            imaging::ReadImageFile(input, [&](imaging::TLoadedPage&& loaded) {
                auto page = std::make_shared<TReadPage>();
                page->Params = loadedParams(loaded);
                page->Bitmap = std::move(loaded.Bitmap);
                page->Where = input + ", page " + std::to_string(++pageNumber);
                work.submit(
                    [this, page] {
                        workOn(*page, m_options.Steps, m_format, m_finders.get(), m_engines.get());
                        return std::move(*page);
                    },
                    [this](TReadPage done) { take(std::move(done)); });
            });
        }
        work.finish();
    }

    void take(TReadPage&& page) {
        if (!page.Blank) {
            m_output.add(std::move(page));
            return;
        }
        ++m_blank;
        if (m_options.Blank == BlankPages::Bin) {
            std::cerr << "pagimo-save: blank page \"" << page.Where << "\" put in \"" << m_bin.path() << "\"\n";
            m_bin.add(std::move(page));
        }
    }

    int report() const {
        if (m_options.Blank == BlankPages::Drop && m_blank > 0)
            std::cerr << "pagimo-save: " << m_blank << (m_blank == 1 ? " blank page" : " blank pages") << " left out\n";
        if (m_output.pages() == 0 && m_blank == 0) {
            std::cerr << "pagimo-save: Cannot save \"" << m_output.path() << "\": there is no page to write\n";
            return kSaveError;
        }
        if (m_output.pages() == 0) {
            std::cerr << "pagimo-save: every page is blank: \"" << m_output.path() << "\" was not written";
            if (m_bin.pages() > 0) std::cerr << "; they are in \"" << m_bin.path() << "\"";
            std::cerr << "\n";
            return kSaveError;
        }
        return 0;
    }

    const TSaveOptions& m_options;
    const app::TSaveFormat m_format;
    std::unique_ptr<TUprightFinders> m_finders;
    std::unique_ptr<ocr::TRecognizerPool> m_engines;
    TOutputDocument m_output;
    TOutputDocument m_bin;
    int m_blank = 0;
};

int stopped(const std::string& output) {
    std::cerr << "pagimo-save: stopped by " << platform::SignalName(platform::StopSignal()) << "; \"" << output
              << "\" was not written\n";
    return kSaveError;
}

int run(const TSaveOptions& options) {
    const OutputKind kind = outputKindOf(options.Output);
    if (kind == OutputKind::Unknown) {
        std::cerr << "pagimo-save: cannot write \"" << options.Output
                  << "\": the output must end in .tif, .tiff or .pdf\n";
        return kUsageError;
    }
    if (options.OcrLanguages && kind != OutputKind::Pdf) {
        std::cerr << "pagimo-save: --ocr needs a .pdf output: a TIFF file holds no text, and \"" << options.Output
                  << "\" is one\n";
        return kUsageError;
    }
    std::unique_ptr<ocr::TRecognizerPool> engines;
    if (options.OcrLanguages) {
        try {
            ocr::SplitLanguages(*options.OcrLanguages);
        } catch (const ocr::TBadLanguages& bad) {
            std::cerr << "pagimo-save: " << bad.what() << "\n";
            return kUsageError;
        }
        // Before any page is read: a language not installed is told at once.
        engines = std::make_unique<ocr::TRecognizerPool>(*options.OcrLanguages);
    }
    // Likewise the orientation data of the upright turn.
    auto finders = options.Steps.Upright ? std::make_unique<TUprightFinders>(clean::MakeUprightFinder) : nullptr;
    return TSaveRun(options, kind, std::move(finders), std::move(engines)).run();
}

int usage(const std::string& mistake) {
    if (!mistake.empty()) std::cerr << "pagimo-save: " << mistake << "\n";
    std::cerr << kUsage
              << "Writes the pages of the INPUT image files, in order, as one multi-page document;\n"
                 "OUTPUT ends in .tif, .tiff or .pdf.\n"
                 "  --ocr[=LANGS]     reads the text of each page into the PDF, in the languages LANGS\n"
                 "                    (Tesseract's codes joined by +, fra+eng when not given)\n"
                 "  --deskew          turns slanted pages straight\n"
                 "  --crop-borders    crops each page to the paper's edges\n"
                 "  --upright         turns pages fed sideways or upside down upright, when their\n"
                 "                    text tells it clearly (Tesseract's orientation detection)\n"
                 "  --blank=bin|drop  leaves blank pages out of OUTPUT: bin writes them to\n"
                 "                    STEM-blank.EXT beside it, drop leaves them out\n"
                 "  --blank-threshold=PERCENT\n"
                 "                    the share of ink under which a page is blank (default "
              << clean::kDefaultBlankThreshold
              << ")\n"
                 "  --colour-auto     saves colour pages without colour as grey, or as black and white\n";
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    TSaveOptions options;
    try {
        options = parseArguments(argc, argv);
    } catch (const TUsageError& mistake) {
        return usage(mistake.what());
    }
    pagimo::platform::InstallStopSignals();
    try {
        return run(options);
    } catch (const std::exception& e) {
        if (pagimo::platform::StopSignal() != 0) return stopped(options.Output);
        std::cerr << "pagimo-save: " << e.what() << "\n";
        return kSaveError;
    }
}
