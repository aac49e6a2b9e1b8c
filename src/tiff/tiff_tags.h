/*
 * Constants for the TIFF writer: the codes for IFD entry field types, the tag numbers, the values
 * of tag 259, and a few fixed tag values and header sizes. ImageAnnotationTag is the one value
 * declared here that can change at run time.
 */
#pragma once
// TIFF 6.0 tag numbers, field types and compression values the writer uses.

#include <cstdint>

namespace pagimo::tiff {

// These codes go in the two-byte type field of each IFD entry. Only these six types are named.
enum TTiffFieldType : std::uint16_t {
    FieldByte = 1,
    FieldAscii = 2,
    FieldShort = 3,
    FieldLong = 4,
    FieldRational = 5,
    FieldUndefined = 7,
};

namespace tag {
constexpr std::uint16_t NewSubfileType = 254;
constexpr std::uint16_t ImageWidth = 256;
constexpr std::uint16_t ImageLength = 257;
constexpr std::uint16_t BitsPerSample = 258;
constexpr std::uint16_t Compression = 259;
constexpr std::uint16_t PhotometricInterpretation = 262;
constexpr std::uint16_t FillOrder = 266;
constexpr std::uint16_t DocumentName = 269;
constexpr std::uint16_t ImageDescription = 270;
constexpr std::uint16_t StripOffsets = 273;
constexpr std::uint16_t SamplesPerPixel = 277;
constexpr std::uint16_t RowsPerStrip = 278;
constexpr std::uint16_t StripByteCounts = 279;
constexpr std::uint16_t XResolution = 282;
constexpr std::uint16_t YResolution = 283;
constexpr std::uint16_t PlanarConfiguration = 284;
constexpr std::uint16_t PageName = 285;
constexpr std::uint16_t XPosition = 286;
constexpr std::uint16_t YPosition = 287;
constexpr std::uint16_t T4Options = 292;
constexpr std::uint16_t T6Options = 293;
constexpr std::uint16_t ResolutionUnit = 296;
constexpr std::uint16_t PageNumber = 297;
constexpr std::uint16_t Predictor = 317;
constexpr std::uint16_t ColorMap = 320;
constexpr std::uint16_t CleanFaxData = 327;
constexpr std::uint16_t ExtraSamples = 338;
constexpr std::uint16_t SampleFormat = 339;
constexpr std::uint16_t JpegProc = 512;
constexpr std::uint16_t JpegInterchangeFormat = 513;
constexpr std::uint16_t JpegInterchangeFormatLength = 514;
constexpr std::uint16_t YCbCrSubSampling = 530;
constexpr std::uint16_t XmpPacket = 700;
constexpr std::uint16_t WangAnnotation = 32932;
constexpr std::uint16_t IptcRecords = 33723;
constexpr std::uint16_t PhotoshopResources = 34377;
constexpr std::uint16_t IccProfile = 34675;
constexpr std::uint16_t ImageSourceData = 37724;
constexpr std::uint16_t DefaultImageAnnotation = 40101;
}  // namespace tag

// Compression values written into tag 259.
namespace compression {
constexpr std::uint32_t None = 1;
constexpr std::uint32_t CcittRle = 2;
constexpr std::uint32_t CcittT4 = 3;
constexpr std::uint32_t CcittT6 = 4;
constexpr std::uint32_t Lzw = 5;
constexpr std::uint32_t OldJpeg = 6;
constexpr std::uint32_t Jpeg = 7;
constexpr std::uint32_t PackBits = 32773;
constexpr std::uint32_t Deflate = 32946;
}  // namespace compression

// Value for tag 296: resolutions are given per inch.
constexpr std::uint16_t kResolutionUnitInch = 2;
// Value for tag 339: samples are floating point.
constexpr std::uint16_t kSampleFormatFloat = 3;
// Value for tag 317: each sample is stored as the difference from the sample to its left.
constexpr std::uint16_t kPredictorHorizontal = 2;
// Value for tag 338: the extra sample is alpha already multiplied into the colour samples.
constexpr std::uint16_t kExtraSampleAssociatedAlpha = 1;
// Value for tag 512.
constexpr std::uint16_t kJpegProcBaseline = 1;
// This number follows the two byte-order bytes at the start of the file.
constexpr std::uint16_t kTiffMagic = 42;
// Two bytes of byte order, two of magic number and four for the first IFD's offset.
constexpr std::uint32_t kHeaderSize = 8;
// Each IFD entry is two bytes of tag, two of type, four of count and four of value or offset.
constexpr std::uint32_t kEntrySize = 12;

// The tag number image annotations are written under; a process-wide setting.
std::uint16_t& ImageAnnotationTag();

}  // namespace pagimo::tiff
