#pragma once
// The script of the scripted source manager (a test library exporting DSM_Entry, loaded by the
// TWAIN layer like any source manager). The test program owns one script and exports
// pagimo_scripted_dsm_script(); the library finds it at run time, answers every call from it
// and writes down what it was sent.

#include "twain/twain_types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pagimo::twain::scripted {

// The window message a scripted source posts to its parent; wParam carries the TWAIN message.
constexpr std::uint32_t kSourceNotice = 0x0400u + 0x54;  // PAGIMO_WM_USER + 'T'

// A call answered with a chosen return code and condition code, `times` times (-1 = always).
struct Failure {
    TW_UINT32 DG = 0;
    TW_UINT16 DAT = 0;
    TW_UINT16 MSG = 0;
    TW_UINT16 ReturnCode = TWRC_FAILURE;
    TW_UINT16 ConditionCode = TWCC_BUMMER;
    int Times = -1;
};

// One capability's answer to MSG_GET: a container of this type with these bytes. A set with a
// one value changes the current value, as a real source would.
struct Capability {
    TW_UINT16 ConType = TWON_ONEVALUE;
    std::vector<std::uint8_t> Container;
    std::int64_t HandleSize = -1;  // the block handed back is this long (-1: the container's size)
    bool ReadOnly = false;         // a set is refused (condition 14) and changes nothing
};

// One strip of a memory transfer.
struct Strip {
    TW_UINT16 ReturnCode = TWRC_SUCCESS;  // the last strip of a page answers TWRC_XFERDONE
    TW_UINT16 ConditionCode = TWCC_SUCCESS;
    TW_UINT32 BytesPerRow = 0;
    TW_UINT32 Columns = 0;
    TW_UINT32 Rows = 0;
    TW_UINT32 XOffset = 0;
    TW_UINT32 YOffset = 0;
    std::int64_t BytesWritten = -1;  // claimed; -1: the size of Data
    std::vector<std::uint8_t> Data;
    TW_UINT32 MaximumBuffer = 0;  // a larger buffer is refused with condition 10 (0: any)
};

struct Page {
    TW_IMAGEINFO Info{};
    bool HasFinalInfo = false;  // the answer to DAT_IMAGEINFO after TWRC_XFERDONE
    TW_IMAGEINFO FinalInfo{};
    bool InfoFails = false;
    std::vector<Strip> Strips;
    // Native transfer: the DIB, its block size (-1: its own) and the answer.
    std::vector<std::uint8_t> Dib;
    std::int64_t DibHandleSize = -1;
    TW_UINT16 NativeReturnCode = TWRC_XFERDONE;
    // File transfer: the bytes written to the file the application names.
    std::vector<std::uint8_t> FileBytes;
    TW_UINT16 FileReturnCode = TWRC_XFERDONE;
};

struct Call {
    bool ToSource = false;
    TW_UINT32 DG = 0;
    TW_UINT16 DAT = 0;
    TW_UINT16 MSG = 0;
};

struct CapabilitySet {
    TW_UINT16 Cap = 0;
    TW_UINT16 ConType = 0;
    std::vector<std::uint8_t> Container;
};

struct Script {
    // The manager.
    std::vector<std::string> Sources;  // product names, in list order
    int DefaultSource = 0;             // index; -1: the manager has none
    std::string VersionInfo = "1.0 scripted";

    // The source.
    TW_UINT16 EnableReturnCode = TWRC_SUCCESS;
    // Posted to the parent window when the source is enabled; MSG_NULL posts nothing.
    TW_UINT16 NoticeOnEnable = MSG_XFERREADY;
    std::map<TW_UINT16, Capability> Capabilities;
    std::vector<Page> Pages;
    TW_UINT32 PreferredBufferSize = 64 * 1024;
    std::vector<std::uint8_t> CustomData;  // the answer to DAT_CUSTOMDSDATA / MSG_GET
    std::int64_t CustomDataLength = -1;    // InfoLength claimed (-1: the size of CustomData)
    std::vector<Failure> Failures;
    TW_UINT16 ThrowOnDat = 0xFFFF;  // a call with this DAT throws a C++ exception (0xFFFF: none)

    // What happened.
    int LibraryLoads = 0;
    std::vector<Call> Calls;
    std::string OpenedSource;
    int OpenCount = 0;
    TW_USERINTERFACE LastUserInterface{};
    bool EnabledUiOnly = false;
    std::vector<CapabilitySet> CapabilitySets;
    std::vector<std::vector<std::uint8_t>> CustomDataReceived;
    std::vector<TW_UINT32> BufferSizesSeen;
    std::vector<TW_UINT32> BufferFlagsSeen;
    std::vector<std::string> FileNamesSet;
    std::vector<TW_UINT16> FileFormatsSet;
    TW_IDENTITY LastOrigin{};
    std::vector<int> EnabledFpTraps;  // the floating-point traps enabled at each call

    int CallCount(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) const
    {
        int count = 0;
        for (const Call& call : Calls)
            count += call.DG == dg && call.DAT == dat && call.MSG == msg ? 1 : 0;
        return count;
    }
};

// Exported by the program that loads the scripted manager.
using ScriptLookup = Script* (*)();
constexpr const char* kScriptLookupName = "pagimo_scripted_dsm_script";

}  // namespace pagimo::twain::scripted
