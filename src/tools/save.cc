// pagimo-save [--ocr[=LANGS]] OUTPUT INPUT...: reads the pages of the image files, in order,
// gives them the save command's output parameters and writes them as one multi-page document;
// with --ocr, each page's text is read (on every core) for the PDF's text layer. SIGTERM, SIGINT
// and SIGHUP stop it before the document appears (status 1); an existing OUTPUT stays as it was.

#include "app/compress.h"
#include "imaging/image_reader.h"
#include "imaging/page_bitmap.h"
#include "imaging/page_text.h"
#include "ocr/languages.h"
#include "ocr/ocr_error.h"
#include "ocr/recognizer_pool.h"
#include "pdf/pdf_save.h"
#include "platform/ordered_work.h"
#include "platform/stop_signal.h"
#include "tiff/tiff_save.h"

#include <cctype>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace pagimo;

constexpr int kUsageError = 2;
constexpr int kSaveError = 1;

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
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

// Page by page, from the files to the document: a page read is compressed and handed to the
// writer before the next one is read, so a long batch never waits in memory or on the disk.
// The writer may code it while the next one is read.
void savePages(imaging::TDocumentWriter& writer, app::TSaveFormat format, int inputCount, char** inputs) {
    for (int i = 0; i < inputCount; ++i)
        imaging::ReadImageFile(inputs[i], [&](imaging::TLoadedPage&& page) {
            imaging::TImageParams params = loadedParams(page);
            app::CompressPage(params, page.Bitmap.PixelFormat(), page.Bitmap.Height(), format);
            writer.add(std::move(page.Bitmap), params);
        });
    writer.finish();
}

// A page read and its text, on their way to the writer.
struct TReadPage {
    imaging::TPageBitmap Bitmap;
    imaging::TImageParams Params;
    std::shared_ptr<const imaging::TPageText> Text;
};

// The same, each page's text read on a core of its own while the next pages are read in; the
// writer takes them in order.
void savePagesWithText(pdf::TPdfFileWriter& writer, ocr::TRecognizerPool& engines, int inputCount, char** inputs) {
    platform::TOrderedWork<TReadPage> reading(platform::CoreCount());
    for (int i = 0; i < inputCount; ++i) {
        int pageNumber = 0;
        imaging::ReadImageFile(inputs[i], [&](imaging::TLoadedPage&& loaded) {
            auto page = std::make_shared<TReadPage>();
            page->Params = loadedParams(loaded);
            app::CompressPage(page->Params, loaded.Bitmap.PixelFormat(), loaded.Bitmap.Height(), app::TSaveFormat::Pdf);
            page->Bitmap = std::move(loaded.Bitmap);
            const std::string where = std::string(inputs[i]) + ", page " + std::to_string(++pageNumber);
            reading.submit(
                [page, &engines, where] {
                    try {
                        page->Text = std::make_shared<const imaging::TPageText>(
                            engines.Recognize(page->Bitmap, page->Params.DpiX));
                    } catch (const ocr::TRecognitionError& error) {
                        throw platform::Error("Cannot read the text of \"" + where + "\": " + error.what());
                    }
                    return std::move(*page);
                },
                [&writer](TReadPage read) { writer.add(std::move(read.Bitmap), read.Params, std::move(read.Text)); });
        });
    }
    reading.finish();
    writer.finish();
}

enum class OutputKind { Tiff, Pdf, Unknown };

OutputKind outputKindOf(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "tif" || ext == "tiff") return OutputKind::Tiff;
    if (ext == "pdf") return OutputKind::Pdf;
    return OutputKind::Unknown;
}

int stopped(const std::string& output) {
    std::cerr << "pagimo-save: stopped by " << platform::SignalName(platform::StopSignal()) << "; \"" << output
              << "\" was not written\n";
    return kSaveError;
}

int run(const std::string& output, int inputCount, char** inputs, const std::optional<std::string>& ocrLanguages) {
    const OutputKind kind = outputKindOf(output);
    if (kind == OutputKind::Unknown) {
        std::cerr << "pagimo-save: cannot write \"" << output << "\": the output must end in .tif, .tiff or .pdf\n";
        return kUsageError;
    }
    if (ocrLanguages && kind != OutputKind::Pdf) {
        std::cerr << "pagimo-save: --ocr needs a .pdf output: a TIFF file holds no text, and \"" << output
                  << "\" is one\n";
        return kUsageError;
    }
    std::unique_ptr<ocr::TRecognizerPool> engines;
    if (ocrLanguages) {
        try {
            ocr::SplitLanguages(*ocrLanguages);
        } catch (const ocr::TBadLanguages& bad) {
            std::cerr << "pagimo-save: " << bad.what() << "\n";
            return kUsageError;
        }
        // Before any page is read: a language not installed is told at once.
        engines = std::make_unique<ocr::TRecognizerPool>(*ocrLanguages);
    }
    // The strip's own method for pages that become black and white.
    const imaging::TBilevelMethod method = imaging::kDefaultBilevelMethod;
    if (kind == OutputKind::Tiff) {
        tiff::TTiffFileWriter writer(output, method, platform::CommitMode::Replace, platform::CoreCount());
        savePages(writer, app::TSaveFormat::Tiff, inputCount, inputs);
    } else {
        // Pages are coded on every core while the next ones are read; at most that many wait.
        pdf::TPdfFileWriter writer(output, method, platform::CommitMode::Replace, platform::CoreCount());
        if (engines)
            savePagesWithText(writer, *engines, inputCount, inputs);
        else
            savePages(writer, app::TSaveFormat::Pdf, inputCount, inputs);
    }
    return 0;
}

int usage() {
    std::cerr << "usage: pagimo-save [--ocr[=LANGS]] OUTPUT INPUT...\n"
                 "Writes the pages of the INPUT image files, in order, as one multi-page document;\n"
                 "OUTPUT ends in .tif, .tiff or .pdf. --ocr reads the text of each page into the PDF,\n"
                 "in the languages LANGS (Tesseract's codes joined by +, fra+eng when not given).\n";
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kOcr = "--ocr";
    int first = 1;
    std::optional<std::string> ocrLanguages;
    if (first < argc && std::string_view(argv[first]).starts_with(kOcr)) {
        const std::string_view option = argv[first++];
        if (option == kOcr)
            ocrLanguages = ocr::kDefaultLanguages;
        else if (option[kOcr.size()] == '=')
            ocrLanguages = std::string(option.substr(kOcr.size() + 1));
        else
            return usage();
    }
    if (argc - first < 2) return usage();
    pagimo::platform::InstallStopSignals();
    try {
        return run(argv[first], argc - first - 1, argv + first + 1, ocrLanguages);
    } catch (const std::exception& e) {
        if (pagimo::platform::StopSignal() != 0) return stopped(argv[first]);
        std::cerr << "pagimo-save: " << e.what() << "\n";
        return kSaveError;
    }
}
