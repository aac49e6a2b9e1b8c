// pagimo-save OUTPUT INPUT...: reads the pages of the image files, in order, gives them the
// save command's output parameters and writes them as one multi-page document. SIGTERM, SIGINT
// and SIGHUP stop it before the document appears (status 1); an existing OUTPUT stays as it was.

#include "app/compress.h"
#include "imaging/image_reader.h"
#include "imaging/page_strip_io.h"
#include "pdf/pdf_save.h"
#include "platform/stop_signal.h"
#include "tiff/tiff_save.h"

#include <algorithm>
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

void loadPages(imaging::TPageList& pages, const std::string& fileName) {
    imaging::ReadImageFile(fileName, [&](imaging::TLoadedPage&& page) {
        const int i = pages.AppendPage();
        imaging::TImageParams& params = pages.PageParams(i);
        params.Width = params.OriginalWidth = page.Bitmap.Width();
        params.Height = params.OriginalHeight = page.Bitmap.Height();
        params.DpiX = page.DpiX;
        params.DpiY = page.DpiY;
        pages.SetPageBitmap(i, std::move(page.Bitmap));
    });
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
    imaging::TPageStripIO io;
    for (int i = 0; i < inputCount && platform::StopSignal() == 0; ++i) loadPages(io.Pages(), inputs[i]);
    if (platform::StopSignal() != 0) return stopped(output);
    switch (kind) {
    case OutputKind::Tiff:
        app::compress(io.Pages(), app::TSaveFormat::Tiff);
        tiff::SavePagesToTiffFile(io, output, false);
        break;
    case OutputKind::Pdf:
        app::compress(io.Pages(), app::TSaveFormat::Pdf);
        pdf::SavePagesToPdfFile(io, output, false);
        break;
    case OutputKind::Unknown: break;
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
