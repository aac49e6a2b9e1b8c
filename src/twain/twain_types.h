/*
 * Fixes the binary layout of every record passed through the source manager's single entry point,
 * the codes that select and answer each call, and a few conversion helpers. A caller fills one of
 * the packed records, passes its address as pData to the DSMENTRYPROC found under kDsmEntryName,
 * and gets back a TWRC_ return code; the TWCC_ condition code can then be fetched in a TW_STATUS
 * record. The static_asserts turn any change in packing or member types into a compile error, so
 * both sides of the call keep agreeing. Multi-valued answers arrive as container blocks whose item
 * width comes from itemTypeSize, and FIX32 numbers travel either as records or packed into a
 * 32-bit container slot.
 */
#pragma once
// TWAIN records and constants, written from the TWAIN standard's layouts for Linux (GCC): every
// record is packed on 2-byte boundaries, TW_INT32/TW_UINT32 are 32 bits on 32- and 64-bit
// machines, handles and memory references are pointers. Shared by the application and the
// source manager library, so it includes nothing but the standard integer headers and the
// global memory blocks that handles refer to.

#include <cstddef>
#include <cstdint>

#include "platform/global_memory.h"

namespace pagimo::twain {

// Basic types.
using TW_INT8 = std::int8_t;
using TW_INT16 = std::int16_t;
using TW_INT32 = std::int32_t;
using TW_UINT8 = std::uint8_t;
using TW_UINT16 = std::uint16_t;
using TW_UINT32 = std::uint32_t;
using TW_BOOL = std::uint16_t;
using TW_MEMREF = void*;
// A movable global memory block, or a window record (PagimoWindow*) for hParent.
using TW_HANDLE = PagimoGlobalHandle;

using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];

// Byte size of a TW_STR32 field (34), terminating NUL included; a string copied in keeps at most
// 33 characters if it is to stay terminated.
constexpr std::size_t kStr32Size = sizeof(TW_STR32);
// Byte size of a TW_STR255 field (256); the same terminator rule leaves room for 255 characters.
constexpr std::size_t kStr255Size = sizeof(TW_STR255);

#pragma pack(push, 2)

// A signed whole part plus an unsigned fraction in 1/65536 steps; the fraction always adds, so
// -1.5 is Whole -2, Frac 32768.
struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};

// Four FIX32 edges; every member is 2-byte aligned, so the record is 16 bytes with no padding.
struct TW_FRAME {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};

// Four 16-bit fields plus a 34-byte string give the asserted 42 bytes.
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

// With 2-byte packing, SupportedGroups sits at offset 50 and the three names at 54, 88 and 122,
// ending at 156. SupportedGroups combines the DG_ group bits and DF_ flags defined below.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
using pTW_IDENTITY = TW_IDENTITY*;

// ConType names which container record (TWON_) the block behind hContainer holds; the handle sits
// at offset 4, so the size is 4 plus a pointer.
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};

// Containers. ItemList is the first item; a container's block holds NumItems of them.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    // Item sits at offset 2 because of the packing, so a 6-byte record results; a FIX32 is stored
    // in it in the layout fix32ToSlot produces.
    TW_UINT32 Item;
};

// ItemList starts at offset 14 (2 + 3 × 4), while sizeof counts one padded byte of list. A block
// of N items takes 14 + N × itemTypeSize(ItemType) bytes: three TWTY_UINT16 items need 20.
struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    TW_UINT8 ItemList[1];
};

// ItemList starts at offset 6; four TWTY_INT32 items need a 6 + 16 = 22-byte block.
struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];
};

// A 16-bit type followed by five 32-bit slots: 22 bytes, asserted below.
struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};

// ShowUI and ModalUI take kTwainTrue or kTwainFalse; hParent carries the window record described
// at TW_HANDLE.
struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};

// Pointer first, then the 16-bit message: packing on 2 keeps it at pointer size plus 2 (10 bytes
// on 64 bits, where natural alignment would pad to 16). TWMessage carries a MSG_ value such as
// MSG_XFERREADY back from the source.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};

// Count at offset 0 and the 32-bit union at offset 2 give 6 bytes; EOJ and Reserved name the same
// storage.
struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    union {
        TW_UINT32 EOJ;
        TW_UINT32 Reserved;
    };
};

// hData refers to a global memory block whose meaningful length is InfoLength bytes.
struct TW_CUSTOMDSDATA {
    TW_UINT32 InfoLength;
    TW_HANDLE hData;
};

// ConditionCode holds a TWCC_ value, including the source manager's own codes above
// TWCC_CUSTOMBASE.
struct TW_STATUS {
    TW_UINT16 ConditionCode;
    union {
        TW_UINT16 Data;
        TW_UINT16 Reserved;
    };
};

// A 16-byte frame plus three 32-bit counters: 28 bytes.
struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};

// 4 + 4 (resolutions), 4 + 4 (sizes), 2, 16 (eight 16-bit entries), 2, 2, 2, 2 add up to the
// asserted 42. PixelType takes a TWPT_ value and Compression a TWCP_ value.
struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};

// Three 32-bit buffer sizes, 12 bytes.
struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};

// Two 32-bit fields and then TheMem at offset 8: size 8 plus a pointer.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};

// Six 32-bit fields after the 16-bit Compression put Memory at offset 26 and its pointer at 34,
// aligned on 2 bytes only; total 34 plus a pointer.
struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};

// 256-byte name plus two 16-bit fields: 260 bytes. Format takes a TWFF_ value.
struct TW_SETUPFILEXFER {
    TW_STR255 FileName;
    TW_UINT16 Format;
    TW_INT16 VRefNum;
};

#pragma pack(pop)

// The source manager's single entry point.
extern "C" {
using DSMENTRYPROC = TW_UINT16 (*)(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG,
                                   TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
}
// Symbol looked up in the loaded library to obtain a DSMENTRYPROC; declaring that pointer type
// inside extern "C" gives it C language linkage, matching an unmangled export.
constexpr const char* kDsmEntryName = "DSM_Entry";

// Sizes the standard fixes on Linux (pointer-sized members differ between 32 and 64 bits).
constexpr std::size_t kPointerSize = sizeof(void*);
static_assert(sizeof(TW_FIX32) == 4);
static_assert(sizeof(TW_FRAME) == 16);
static_assert(sizeof(TW_VERSION) == 42);
static_assert(sizeof(TW_IDENTITY) == 156);
// Pointer-sized members make these records differ between 32- and 64-bit builds, so the expected
// size is written in terms of kPointerSize.
static_assert(sizeof(TW_CAPABILITY) == 4 + kPointerSize);
static_assert(sizeof(TW_ONEVALUE) == 6);
static_assert(sizeof(TW_ENUMERATION) == 16);
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14);
static_assert(sizeof(TW_ARRAY) == 8);
static_assert(offsetof(TW_ARRAY, ItemList) == 6);
static_assert(sizeof(TW_RANGE) == 22);
static_assert(sizeof(TW_USERINTERFACE) == 4 + kPointerSize);
static_assert(sizeof(TW_EVENT) == kPointerSize + 2);
static_assert(sizeof(TW_PENDINGXFERS) == 6);
static_assert(sizeof(TW_CUSTOMDSDATA) == 4 + kPointerSize);
static_assert(sizeof(TW_STATUS) == 4);
static_assert(sizeof(TW_IMAGELAYOUT) == 28);
static_assert(sizeof(TW_IMAGEINFO) == 42);
static_assert(sizeof(TW_SETUPMEMXFER) == 12);
static_assert(sizeof(TW_MEMORY) == 8 + kPointerSize);
static_assert(sizeof(TW_IMAGEMEMXFER) == 34 + kPointerSize);
static_assert(sizeof(TW_SETUPFILEXFER) == 260);

// Data groups.
constexpr TW_UINT32 DG_CONTROL = 0x0001;
// Group bits can be OR-ed together, as in TW_IDENTITY.SupportedGroups; the DF_ values are flags in
// the upper bits of the same word.
constexpr TW_UINT32 DG_IMAGE = 0x0002;
constexpr TW_UINT32 DG_AUDIO = 0x0004;
constexpr TW_UINT32 DF_DSM2 = 0x10000000;
constexpr TW_UINT32 DF_APP2 = 0x20000000;
constexpr TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types.
constexpr TW_UINT16 DAT_NULL = 0x0000;
constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
constexpr TW_UINT16 DAT_EVENT = 0x0002;
constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
constexpr TW_UINT16 DAT_PARENT = 0x0004;
constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
constexpr TW_UINT16 DAT_STATUS = 0x0008;
constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
constexpr TW_UINT16 DAT_XFERGROUP = 0x000a;
constexpr TW_UINT16 DAT_CUSTOMDSDATA = 0x000c;
constexpr TW_UINT16 DAT_DEVICEEVENT = 0x000d;
constexpr TW_UINT16 DAT_FILESYSTEM = 0x000e;
constexpr TW_UINT16 DAT_PASSTHRU = 0x000f;
constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
constexpr TW_UINT16 DAT_STATUSUTF8 = 0x0011;
constexpr TW_UINT16 DAT_CALLBACK2 = 0x0012;
constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
constexpr TW_UINT16 DAT_CIECOLOR = 0x0106;
constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
constexpr TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
constexpr TW_UINT16 DAT_PALETTE8 = 0x010a;
constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010b;
constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;
constexpr TW_UINT16 DAT_CUSTOMBASE = 0x8000;

// Messages.
constexpr TW_UINT16 MSG_NULL = 0x0000;
constexpr TW_UINT16 MSG_GET = 0x0001;
constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
constexpr TW_UINT16 MSG_SET = 0x0006;
constexpr TW_UINT16 MSG_RESET = 0x0007;
constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
// These four messages come back from the source in TW_EVENT.TWMessage rather than being sent by
// the application.
constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
constexpr TW_UINT16 MSG_OPENDS = 0x0401;
constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;
constexpr TW_UINT16 MSG_CUSTOMBASE = 0x8000;

// Return codes.
constexpr TW_UINT16 TWRC_SUCCESS = 0;
constexpr TW_UINT16 TWRC_FAILURE = 1;
constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
constexpr TW_UINT16 TWRC_CANCEL = 3;
// The answers to MSG_PROCESSEVENT: whether the source consumed the offered message or the
// application must handle it itself.
constexpr TW_UINT16 TWRC_DSEVENT = 4;
constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
constexpr TW_UINT16 TWRC_XFERDONE = 6;
constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;
constexpr TW_UINT16 TWRC_BUSY = 10;
constexpr TW_UINT16 TWRC_SCANNERLOCKED = 11;

// Condition codes.
constexpr TW_UINT16 TWCC_SUCCESS = 0;
constexpr TW_UINT16 TWCC_BUMMER = 1;
constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
constexpr TW_UINT16 TWCC_NODS = 3;
constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
constexpr TW_UINT16 TWCC_BADCAP = 6;
constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
constexpr TW_UINT16 TWCC_BADVALUE = 10;
constexpr TW_UINT16 TWCC_SEQERROR = 11;
constexpr TW_UINT16 TWCC_BADDEST = 12;
constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
constexpr TW_UINT16 TWCC_DENIED = 16;
constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
constexpr TW_UINT16 TWCC_PAPERJAM = 20;
constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;
constexpr TW_UINT16 TWCC_INTERLOCK = 24;
constexpr TW_UINT16 TWCC_DAMAGEDCORNER = 25;
constexpr TW_UINT16 TWCC_FOCUSERROR = 26;
constexpr TW_UINT16 TWCC_DOCTOOLIGHT = 27;
constexpr TW_UINT16 TWCC_DOCTOODARK = 28;
constexpr TW_UINT16 TWCC_NOMEDIA = 29;
// Condition codes from here upward are specific to a source manager; the three below are base + 1,
// + 2 and + 3.
constexpr TW_UINT16 TWCC_CUSTOMBASE = 0x8000;
// Our source manager's own conditions: the process that runs the scanner driver stopped
// answering in time, or ended without being asked to; the device ended a page before its first
// row. Each ends a batch like a jam does.
constexpr TW_UINT16 TWCC_PAGIMO_DRIVERHUNG = TWCC_CUSTOMBASE + 1;
constexpr TW_UINT16 TWCC_PAGIMO_DRIVERENDED = TWCC_CUSTOMBASE + 2;
constexpr TW_UINT16 TWCC_PAGIMO_NODATA = TWCC_CUSTOMBASE + 3;

// Container types.
constexpr TW_UINT16 TWON_ARRAY = 3;
constexpr TW_UINT16 TWON_ENUMERATION = 4;
constexpr TW_UINT16 TWON_ONEVALUE = 5;
constexpr TW_UINT16 TWON_RANGE = 6;
// All-ones wildcards in a 16-bit and a 32-bit variant, for fields of either width.
constexpr TW_UINT16 TWON_DONTCARE16 = 0xffff;
constexpr TW_UINT32 TWON_DONTCARE32 = 0xffffffff;

// Item types.
constexpr TW_UINT16 TWTY_INT8 = 0x0000;
constexpr TW_UINT16 TWTY_INT16 = 0x0001;
constexpr TW_UINT16 TWTY_INT32 = 0x0002;
constexpr TW_UINT16 TWTY_UINT8 = 0x0003;
constexpr TW_UINT16 TWTY_UINT16 = 0x0004;
constexpr TW_UINT16 TWTY_UINT32 = 0x0005;
constexpr TW_UINT16 TWTY_BOOL = 0x0006;
constexpr TW_UINT16 TWTY_FIX32 = 0x0007;
constexpr TW_UINT16 TWTY_FRAME = 0x0008;
constexpr TW_UINT16 TWTY_STR32 = 0x0009;
constexpr TW_UINT16 TWTY_STR64 = 0x000a;
constexpr TW_UINT16 TWTY_STR128 = 0x000b;
constexpr TW_UINT16 TWTY_STR255 = 0x000c;
// itemTypeSize has no case for this type and answers 0 for it.
constexpr TW_UINT16 TWTY_HANDLE = 0x000f;

// Capabilities.
constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
// Takes a TWPT_ value.
constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
// Takes a TWUN_ value.
constexpr TW_UINT16 ICAP_UNITS = 0x0102;
// Takes a TWSX_ value.
constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
constexpr TW_UINT16 CAP_AUTHOR = 0x1000;
constexpr TW_UINT16 CAP_CAPTION = 0x1001;
constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
constexpr TW_UINT16 CAP_TIMEDATE = 0x1004;
constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
constexpr TW_UINT16 CAP_REWINDPAGE = 0x100a;
constexpr TW_UINT16 CAP_INDICATORS = 0x100b;
constexpr TW_UINT16 CAP_PAPERDETECTABLE = 0x100d;
constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100e;
constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100f;
constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
constexpr TW_UINT16 CAP_THUMBNAILSENABLED = 0x1011;
constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
constexpr TW_UINT16 CAP_ENABLEDSUIONLY = 0x1014;
constexpr TW_UINT16 CAP_CUSTOMDSDATA = 0x1015;
constexpr TW_UINT16 CAP_MAXBATCHBUFFERS = 0x101e;
constexpr TW_UINT16 CAP_PAGEMULTIPLEACQUIRE = 0x1023;
constexpr TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
constexpr TW_UINT16 ICAP_FILTER = 0x1106;
constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
constexpr TW_UINT16 ICAP_HIGHLIGHT = 0x110a;
constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110c;
constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
constexpr TW_UINT16 ICAP_SHADOW = 0x1113;
constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
constexpr TW_UINT16 ICAP_BITORDER = 0x111c;
constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111f;
constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
constexpr TW_UINT16 ICAP_ROTATION = 0x1121;
constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
constexpr TW_UINT16 ICAP_THRESHOLD = 0x1123;
constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
constexpr TW_UINT16 ICAP_BITDEPTH = 0x112b;
constexpr TW_UINT16 ICAP_UNDEFINEDIMAGESIZE = 0x112d;
constexpr TW_UINT16 ICAP_AUTODISCARDBLANKPAGES = 0x1134;
constexpr TW_UINT16 ICAP_AUTOMATICBORDERDETECTION = 0x1150;
constexpr TW_UINT16 ICAP_AUTOMATICDESKEW = 0x1151;
constexpr TW_UINT16 ICAP_AUTOMATICROTATE = 0x1152;
constexpr TW_UINT16 ACAP_XFERMECH = 0x1202;

// Capability values.
constexpr TW_UINT16 TWSX_NATIVE = 0;
constexpr TW_UINT16 TWSX_FILE = 1;
constexpr TW_UINT16 TWSX_MEMORY = 2;
constexpr TW_UINT16 TWSX_MEMFILE = 4;

constexpr TW_UINT16 TWPT_BW = 0;
constexpr TW_UINT16 TWPT_GRAY = 1;
constexpr TW_UINT16 TWPT_RGB = 2;
constexpr TW_UINT16 TWPT_PALETTE = 3;
constexpr TW_UINT16 TWPT_CMY = 4;
constexpr TW_UINT16 TWPT_CMYK = 5;

constexpr TW_UINT16 TWUN_INCHES = 0;
constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
constexpr TW_UINT16 TWUN_PICAS = 2;
constexpr TW_UINT16 TWUN_POINTS = 3;
constexpr TW_UINT16 TWUN_TWIPS = 4;
constexpr TW_UINT16 TWUN_PIXELS = 5;
constexpr TW_UINT16 TWUN_MILLIMETERS = 6;

constexpr TW_UINT16 TWSS_NONE = 0;
constexpr TW_UINT16 TWSS_A4 = 1;
constexpr TW_UINT16 TWSS_JISB5 = 2;
constexpr TW_UINT16 TWSS_USLETTER = 3;
constexpr TW_UINT16 TWSS_USLEGAL = 4;
constexpr TW_UINT16 TWSS_A5 = 5;
constexpr TW_UINT16 TWSS_ISOB4 = 6;
constexpr TW_UINT16 TWSS_ISOB6 = 7;
constexpr TW_UINT16 TWSS_USLEDGER = 9;
constexpr TW_UINT16 TWSS_USEXECUTIVE = 10;
constexpr TW_UINT16 TWSS_A3 = 11;
constexpr TW_UINT16 TWSS_ISOB3 = 12;
constexpr TW_UINT16 TWSS_A6 = 13;

constexpr TW_UINT16 TWPF_CHOCOLATE = 0;  // zero pixel is darkest
constexpr TW_UINT16 TWPF_VANILLA = 1;    // zero pixel is lightest

// Values for ICAP_PLANARCHUNKY.
constexpr TW_UINT16 TWPC_CHUNKY = 0;
constexpr TW_UINT16 TWPC_PLANAR = 1;

constexpr TW_UINT16 TWCP_NONE = 0;
constexpr TW_UINT16 TWCP_PACKBITS = 1;
constexpr TW_UINT16 TWCP_GROUP31D = 2;
constexpr TW_UINT16 TWCP_GROUP31DEOL = 3;
constexpr TW_UINT16 TWCP_GROUP32D = 4;
constexpr TW_UINT16 TWCP_GROUP4 = 5;
constexpr TW_UINT16 TWCP_JPEG = 6;
constexpr TW_UINT16 TWCP_LZW = 7;
constexpr TW_UINT16 TWCP_JBIG = 8;
constexpr TW_UINT16 TWCP_PNG = 9;

// Values for ICAP_IMAGEFILEFORMAT and TW_SETUPFILEXFER.Format.
constexpr TW_UINT16 TWFF_TIFF = 0;
constexpr TW_UINT16 TWFF_PICT = 1;
constexpr TW_UINT16 TWFF_BMP = 2;
constexpr TW_UINT16 TWFF_XBM = 3;
constexpr TW_UINT16 TWFF_JFIF = 4;
constexpr TW_UINT16 TWFF_PNG = 7;

// TWOR_PORTRAIT and TWOR_LANDSCAPE below are aliases of rotation values, so a switch cannot list
// an alias next to its target.
constexpr TW_UINT16 TWOR_ROT0 = 0;
constexpr TW_UINT16 TWOR_ROT90 = 1;
constexpr TW_UINT16 TWOR_ROT180 = 2;
constexpr TW_UINT16 TWOR_ROT270 = 3;
constexpr TW_UINT16 TWOR_PORTRAIT = TWOR_ROT0;
constexpr TW_UINT16 TWOR_LANDSCAPE = TWOR_ROT270;

constexpr TW_INT32 TWBP_DISABLE = -2;
constexpr TW_INT32 TWBP_AUTO = -1;

// Bits of a MSG_QUERYSUPPORT answer, combined with bitwise OR.
constexpr TW_UINT32 TWQC_GET = 0x0001;
constexpr TW_UINT32 TWQC_SET = 0x0002;
constexpr TW_UINT32 TWQC_GETDEFAULT = 0x0004;
constexpr TW_UINT32 TWQC_GETCURRENT = 0x0008;
constexpr TW_UINT32 TWQC_RESET = 0x0010;

// TW_MEMORY.Flags.
constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
constexpr TW_UINT32 TWMF_DSMOWNS = 0x0002;
constexpr TW_UINT32 TWMF_DSOWNS = 0x0004;
// TWMF_POINTER and TWMF_HANDLE tell whether TW_MEMORY.TheMem is a direct pointer or a handle; the
// three bits above name the owner.
constexpr TW_UINT32 TWMF_POINTER = 0x0008;
constexpr TW_UINT32 TWMF_HANDLE = 0x0010;

// TW_USERINTERFACE booleans as sent over the wire.
constexpr TW_BOOL kTwainTrue = 0xffff;
constexpr TW_BOOL kTwainFalse = 0;

// For TW_VERSION.Language and Country, which are TW_UINT16: storing TWLG_USERLOCALE there converts
// -1 to 0xffff.
constexpr TW_INT16 TWLG_USERLOCALE = -1;
constexpr TW_INT16 TWLG_ENGLISH = 2;
constexpr TW_INT16 TWLG_FRENCH = 5;
constexpr TW_INT16 TWCY_USA = 1;

// Size of one item of a list container; 0 for an unknown item type.
constexpr std::size_t itemTypeSize(TW_UINT16 itemType) {
    // Widths for container items: a block holding two TWTY_STR32 items in an enumeration needs 14
    // + 2 × 34 = 82 bytes. TWTY_HANDLE and any undefined type fall to the default and give 0.
    switch (itemType) {
        case TWTY_INT8:
        case TWTY_UINT8:
            return 1;
        case TWTY_INT16:
        case TWTY_UINT16:
        case TWTY_BOOL:
            return 2;
        case TWTY_INT32:
        case TWTY_UINT32:
        case TWTY_FIX32:
            return 4;
        case TWTY_FRAME:
            return sizeof(TW_FRAME);
        case TWTY_STR32:
            return sizeof(TW_STR32);
        case TWTY_STR64:
            return sizeof(TW_STR64);
        case TWTY_STR128:
            return sizeof(TW_STR128);
        case TWTY_STR255:
            return sizeof(TW_STR255);
        default:
            return 0;
    }
}

// FIX32 <-> double. Writing rounds half away from zero; a value beyond 32 bits gives 0.0.
constexpr double kFix32Scale = 65536.0;

// Whole is signed and Frac is added on top: Whole -2, Frac 32768 gives -2 + 0.5 = -1.5.
constexpr double fix32ToDouble(TW_FIX32 value) {
    return static_cast<double>(value.Whole) + static_cast<double>(value.Frac) / kFix32Scale;
}

// Rounds by adding ±0.5 before truncation toward zero: -1.5 scales to -98304.5, truncates to
// -98304 (0xfffe8000), so Whole becomes -2 and Frac 32768.
constexpr TW_FIX32 doubleToFix32(double value) {
    const double scaled = value >= 0.0 ? value * kFix32Scale + 0.5 : value * kFix32Scale - 0.5;
    // The negated comparison also turns NaN away.
    if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) return TW_FIX32{0, 0};
    // Going through TW_UINT32 keeps the two's-complement bits, so the upper 16 bits become Whole
    // and the lower 16 bits Frac.
    const auto bits = static_cast<TW_UINT32>(static_cast<TW_INT32>(scaled));
    return TW_FIX32{static_cast<TW_INT16>(static_cast<TW_UINT16>(bits >> 16)),
                    static_cast<TW_UINT16>(bits & 0xffffu)};
}

// The 32-bit slot of a one-value or range container holding a FIX32 (Whole in the low half).
constexpr TW_UINT32 fix32ToSlot(TW_FIX32 value) {
    // 1.5 (Whole 1, Frac 32768) becomes 0x80000001; Whole goes through TW_UINT16 so a negative
    // value does not sign-extend into Frac's half.
    return static_cast<TW_UINT32>(static_cast<TW_UINT16>(value.Whole)) |
           (static_cast<TW_UINT32>(value.Frac) << 16);
}

// Exact inverse of fix32ToSlot: slotToFix32(fix32ToSlot(v)) returns v bit for bit.
constexpr TW_FIX32 slotToFix32(TW_UINT32 slot) {
    return TW_FIX32{static_cast<TW_INT16>(static_cast<TW_UINT16>(slot & 0xffffu)),
                    static_cast<TW_UINT16>(slot >> 16)};
}

}  // namespace pagimo::twain
