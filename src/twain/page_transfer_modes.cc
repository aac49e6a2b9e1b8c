// Native (packed DIB) and file (temporary .bmp) transfer of one page.

#include "imaging/image_reader.h"
#include "platform/global_memory.h"
#include "platform/hex.h"
#include "platform/random.h"
#include "platform/temp_file.h"
#include "twain/page_transfer.h"
#include "twain/trace.h"
#include "twain/transfer.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace pagimo::twain::detail {

namespace {

// Longest name handed to the source; a longer temporary name is replaced by the fixed name, first
// inside the temporary folder and then on its own.
constexpr std::size_t kMaxFileNameLength = 254;
constexpr const char* kFallbackFileName = "pagimotwain03.bmp";
constexpr int kRandomHexDigits = 16;

// A name in the temporary folder that no file has yet.
std::string temporaryBmpName()
{
    const std::string folder = platform::temporaryFolder();
    std::string name;
    // Up to 16 random 64-bit names are tried, each written as 16 uppercase hex digits; if all 16
    // already exist, the last one is used anyway.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint64_t random = 0;
        platform::fillRandom(&random, sizeof random);
        name = folder + "pagimotwain-" + platform::toHex(random, kRandomHexDigits, platform::HexCase::Upper) + ".bmp";
        std::error_code error;
        // With an error_code, exists reports false on failure, so a name that cannot be checked is
        // taken as free.
        if (!std::filesystem::exists(name, error))
            break;
    }
    if (name.size() > kMaxFileNameLength)
        name = folder + kFallbackFileName;
    if (name.size() > kMaxFileNameLength)
        name = kFallbackFileName;
    return name;
}

bool knownFileFormat(TW_UINT16 format)
{
    return format == TWFF_TIFF || format == TWFF_BMP || format == TWFF_JFIF || format == TWFF_PNG;
}

}  // namespace

TPageOutcome PageTransfer::nativeTransfer()
{
    Trace("Twain_XferReadyMulti : Native transfer mode");
    TW_HANDLE dib = nullptr;
    // The source hands back a global memory handle holding a packed DIB; the case below is chosen
    // from the return code left in the context.
    SourceCall(m_context, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    switch (m_context.LastReturnCode) {
    case TWRC_FAILURE:
        Trace("Twain_XferReadyMulti : TWRC_FAILURE");
        return failPage(false, m_context.LastCondition);
    case TWRC_CANCEL:
        return cancelPage(TWCC_SUCCESS);
    case TWRC_XFERDONE: {
        Trace("Twain_XferReadyMulti : TWRC_XFERDONE");
        // Freed on every return below, including the early ones after a failed image info step or
        // a failed import.
        platform::GlobalMemory owned(dib);  // ours to free whatever happens
        m_context.Session.transferAnswered();
        // Deferred image info is fetched once, after the transfer; the flag is cleared first, and
        // on failure the outcome kept in m_outcome is returned.
        if (m_delayImageInfo) {
            m_delayImageInfo = false;
            if (!imageInfoStep())
                return m_outcome;
        }
        if (!importDib(owned.get()))
            return rejectAnswer("a DIB that does not fit its block");
        return pageDone();
    }
    default:
        return otherAnswer();
    }
}

bool PageTransfer::importDib(TW_HANDLE handle)
{
    // The lock gives the block's address and size and releases it on leaving; a handle that cannot
    // be locked counts as a failed import.
    platform::GlobalLock lock(handle);
    if (!lock)
        return false;
    try {
        return ImportPackedDib(static_cast<const std::uint8_t*>(lock.data()), lock.size(), m_page);
    } catch (const std::exception&) {
        return false;  // a size the page cannot have
    }
}

TPageOutcome PageTransfer::fileTransfer()
{
    Trace("Twain_XferReadyMulti : File transfer mode");
    TW_SETUPFILEXFER setup{};
    // The source's current setup is fetched first, so the fields not overwritten below keep its
    // values.
    SourceCall(m_context, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &setup);
    const std::string fileName = temporaryBmpName();
    std::memset(setup.FileName, 0, sizeof setup.FileName);
    // Zero filling the field and then copying at most one byte less than its size keeps the name
    // terminated; a longer name is cut.
    std::memcpy(setup.FileName, fileName.data(), std::min(fileName.size(), sizeof setup.FileName - 1));
    // A format other than TIFF, BMP, JFIF or PNG is replaced by BMP.
    if (!knownFileFormat(setup.Format))
        setup.Format = TWFF_BMP;
    setup.VRefNum = 0;
    SourceCall(m_context, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
    SourceCall(m_context, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    const TPageOutcome outcome = fileAnswer(fileName);
    std::error_code error;
    // The temporary file is removed whatever the answer was; the error_code form keeps a missing
    // file from throwing.
    std::filesystem::remove(fileName, error);
    return outcome;
}

TPageOutcome PageTransfer::fileAnswer(const std::string& fileName)
{
    switch (m_context.LastReturnCode) {
    case TWRC_FAILURE:
        Trace("Twain_XferReadyMulti : TWRC_FAILURE");
        return failPage(false, m_context.LastCondition);
    case TWRC_CANCEL:
        return cancelPage(TWCC_SUCCESS);
    case TWRC_XFERDONE:
        Trace("Twain_XferReadyMulti : TWRC_XFERDONE");
        m_context.Session.transferAnswered();
        if (!loadFile(fileName))
            return rejectAnswer("an image file that cannot be read");
        return pageDone();
    default:
        return otherAnswer();
    }
}

TPageOutcome PageTransfer::otherAnswer()
{
    // An answer the standard does not give to a transfer request: no page, and the source
    // keeps its transfer pending (state 6), so the page loop asks again.
    m_outcome = {TPageEnd::Skipped, TWCC_SUCCESS};
    return m_outcome;
}

bool PageTransfer::loadFile(const std::string& fileName)
{
    bool loaded = false;
    try {
        // Only the first page the reader delivers becomes the bitmap; later pages only keep loaded
        // true.
        imaging::ReadImageFile(fileName, [&](imaging::TLoadedPage&& page) {
            if (!loaded)
                m_page = std::move(page.Bitmap);
            loaded = true;
        });
    } catch (const std::exception& e) {
        Trace("Twain_XferReadyMulti : ", e.what());
        return false;
    }
    // No page delivered, or an empty first bitmap, counts as unreadable, as does any exception
    // above, which is traced with its message.
    return loaded && !m_page.IsEmpty();
}

}  // namespace pagimo::twain::detail
