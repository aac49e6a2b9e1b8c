// pagimo-save OUTPUT INPUT...: reads the pages of the image files, in order, gives them the
// save command's output parameters and writes them as one multi-page document. SIGTERM, SIGINT
// and SIGHUP stop it before the document appears (status 1); an existing OUTPUT stays as it was.

#include "app/compress.h"
#include "imaging/image_reader.h"
#include "imaging/page_bitmap.h"
#include "pdf/pdf_save.h"
#include "platform/ordered_work.h"
#include "platform/stop_signal.h"
#include "tiff/tiff_save.h"

#include <cctype>
#include <exception>
#include <iostream>
#include <string>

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

int run(const std::string& output, int inputCount, char** inputs) {
    const OutputKind kind = outputKindOf(output);
    if (kind == OutputKind::Unknown) {
        std::cerr << "pagimo-save: cannot write \"" << output << "\": the output must end in .tif, .tiff or .pdf\n";
        return kUsageError;
    }
    // The strip's own method for pages that become black and white.
    const imaging::TBilevelMethod method = imaging::kDefaultBilevelMethod;
    if (kind == OutputKind::Tiff) {
        tiff::TTiffFileWriter writer(output, method, platform::CommitMode::Replace, platform::CoreCount());
        savePages(writer, app::TSaveFormat::Tiff, inputCount, inputs);
    } else {
        // Pages are coded on every core while the next ones are read; at most that many wait.
        pdf::TPdfFileWriter writer(output, method, platform::CommitMode::Replace, platform::CoreCount());
        savePages(writer, app::TSaveFormat::Pdf, inputCount, inputs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: pagimo-save OUTPUT INPUT...\n"
                     "Writes the pages of the INPUT image files, in order, as one multi-page document;\n"
                     "OUTPUT ends in .tif, .tiff or .pdf.\n";
        return kUsageError;
    }
    pagimo::platform::InstallStopSignals();
    try {
        return run(argv[1], argc - 2, argv + 2);
    } catch (const std::exception& e) {
        if (pagimo::platform::StopSignal() != 0) return stopped(argv[1]);
        std::cerr << "pagimo-save: " << e.what() << "\n";
        return kSaveError;
    }
}
