#include "codec/lzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codec/sinks.h"
#include "codec/support/code_pieces.h"
#include "codec/support/mini_tiff.h"
#include "support/temp_dir.h"

namespace pagimo::codec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One strip, the bytes handed over in writes of `piece` bytes.
Bytes compress(const Bytes& data, std::size_t piece = 1000) { return testing::CodeInPieces<TLzwStage>(data, piece); }

// Reads codes of the given widths, most significant bit first.
class CodeReader {
public:
    explicit CodeReader(const Bytes& bytes) : m_bytes(bytes) {}
    std::uint32_t read(int width) {
        std::uint32_t code = 0;
        for (int i = 0; i < width; ++i, ++m_bit) {
            const bool bit = m_bit / 8 < m_bytes.size() && (m_bytes[m_bit / 8] & (0x80 >> (m_bit % 8))) != 0;
            code = (code << 1) | (bit ? 1 : 0);
        }
        return code;
    }
    std::size_t bitsRead() const { return m_bit; }

private:
    const Bytes& m_bytes;
    std::size_t m_bit = 0;
};

TEST(LzwEncoderTest, SingleByteIsClearLiteralEoi) {
    EXPECT_EQ(compress({0x41}), Bytes({0x80, 0x10, 0x60, 0x20}));
}

TEST(LzwEncoderTest, EmptyStripIsClearAndEoi) {
    EXPECT_EQ(compress({}), Bytes({0x80, 0x40, 0x40}));
}

TEST(LzwEncoderTest, RepeatedPairUsesTheNewCode) {
    // A B A B: Clear, A, B, then the string AB (code 258), EOI.
    const Bytes out = compress({'A', 'B', 'A', 'B'});
    CodeReader reader(out);
    EXPECT_EQ(reader.read(9), 256u);
    EXPECT_EQ(reader.read(9), std::uint32_t{'A'});
    EXPECT_EQ(reader.read(9), std::uint32_t{'B'});
    EXPECT_EQ(reader.read(9), 258u);
    EXPECT_EQ(reader.read(9), 257u);
    EXPECT_EQ(out.size(), (5 * 9 + 7) / 8u);
}

// Bytes in which no pair of neighbours occurs twice, so that every byte after the first misses
// the table: the codes are the bytes themselves and the table grows by one per byte. The
// Lyndon words of length 1 and 2 in order ("0", "0 1", "0 2", ..., "1", "1 2", ...) make a
// de Bruijn sequence of all pairs.
Bytes distinctPairs(std::size_t count) {
    Bytes bytes;
    for (int first = 0; first < 256 && bytes.size() < count; ++first) {
        bytes.push_back(static_cast<std::uint8_t>(first));
        for (int second = first + 1; second < 256 && bytes.size() + 1 < count; ++second) {
            bytes.push_back(static_cast<std::uint8_t>(first));
            bytes.push_back(static_cast<std::uint8_t>(second));
        }
    }
    bytes.resize(count);
    std::set<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) pairs.insert({bytes[i], bytes[i + 1]});
    EXPECT_EQ(pairs.size(), count - 1);
    return bytes;
}

TEST(LzwEncoderTest, CodeWidthGrowsOneCodeEarlyAndStartsOverAfterClear) {
    const Bytes data = distinctPairs(5000);
    const Bytes out = compress(data, 777);
    CodeReader reader(out);
    ASSERT_EQ(reader.read(9), 256u);
    int width = 9;
    std::uint32_t nextFree = 258;  // the code the next new string gets
    std::size_t i = 0;
    bool sawReset = false;
    while (i + 1 < data.size()) {
        ASSERT_EQ(reader.read(width), data[i]) << "byte " << i << " width " << width;
        ++i;
        if (nextFree > 4093) {
            // The table is full: Clear in the old width, then back to 9 bits.
            ASSERT_EQ(reader.read(width), 256u) << "byte " << i;
            width = 9;
            nextFree = 258;
            sawReset = true;
            continue;
        }
        // The code emitted while the next free code is 511, 1023 or 2047 is the last one of
        // its width.
        if (nextFree == 511 || nextFree == 1023 || nextFree == 2047) ++width;
        ++nextFree;
    }
    EXPECT_TRUE(sawReset);
    ASSERT_EQ(reader.read(width), data.back());
    ASSERT_EQ(reader.read(width), 257u);
    EXPECT_EQ(out.size(), (reader.bitsRead() + 7) / 8);
}

std::vector<Bytes> lzwSamples() {
    std::mt19937 random(5);
    std::vector<Bytes> samples;
    Bytes noise(70000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    samples.push_back(noise);
    Bytes zeros(50000, 0);
    samples.push_back(zeros);
    Bytes mixed;
    for (int i = 0; i < 80000; ++i) mixed.push_back(random() % 5 == 0 ? static_cast<std::uint8_t>(random() % 4) : 0);
    samples.push_back(mixed);
    // A grey-level scan: smooth gradients with noise, the typical input of a TIFF LZW strip.
    Bytes grey;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 600; ++x) grey.push_back(static_cast<std::uint8_t>((x / 3 + y) % 256 + random() % 3));
    }
    samples.push_back(grey);
    return samples;
}

TEST(LzwEncoderTest, LibtiffDecodesEveryStrip) {
    pagimo::testing::TempDir dir;
    int index = 0;
    for (const Bytes& sample : lzwSamples()) {
        // An 8-bit grey page of rows of 500 bytes, strips of 30 rows, each row one call.
        constexpr std::uint32_t kWidth = 500, kRowsPerStrip = 30;
        const auto height = static_cast<std::uint32_t>(sample.size() / kWidth);
        testing::MiniTiffPage page = testing::GreyPage(kWidth, height, 5, kRowsPerStrip);
        for (std::uint32_t first = 0; first < height; first += kRowsPerStrip) {
            TMemorySink out;
            TLzwStage stage(out);
            for (std::uint32_t y = first; y < std::min(first + kRowsPerStrip, height); ++y) {
                stage.write(sample.data() + std::size_t{y} * kWidth, kWidth);
            }
            stage.finish();
            page.Strips.push_back(out.take());
        }
        std::string messages;
        const Bytes decoded = testing::WriteAndDecode(page, dir.file("lzw" + std::to_string(index++) + ".tif"), &messages);
        EXPECT_EQ(messages, "");
        ASSERT_EQ(decoded.size(), std::size_t{height} * kWidth);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), sample.begin())) << "sample " << index - 1;
    }
}

// PDF's LZWDecode with its default EarlyChange 1 reads the same codes: qpdf decodes a stream.
TEST(LzwEncoderTest, QpdfDecodesItAsLzwDecode) {
    pagimo::testing::TempDir dir;
    const Bytes sample = lzwSamples()[2];
    const Bytes coded = compress(sample, 4096);
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    offsets.push_back(pdf.size());
    pdf += "1 0 obj\n<< /Length " + std::to_string(coded.size()) + " /Filter /LZWDecode >>\nstream\n";
    pdf.append(coded.begin(), coded.end());
    pdf += "\nendstream\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "2 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n";
    offsets.push_back(pdf.size());
    pdf += "3 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 4\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size 4 /Root 2 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    pagimo::testing::writeFile(dir.file("lzw.pdf"), pdf);
    const int status = pagimo::testing::runCommand("qpdf --show-object=1 --filtered-stream-data " + dir.file("lzw.pdf") +
                                                   " > " + dir.file("decoded.bin") + " 2> " + dir.file("errors.txt"));
    EXPECT_EQ(status, 0) << pagimo::testing::readFile(dir.file("errors.txt"));
    const std::string decoded = pagimo::testing::readFile(dir.file("decoded.bin"));
    EXPECT_EQ(decoded, std::string(sample.begin(), sample.end()));
}

TEST(LzwEncoderTest, PiecesOfAnySizeGiveTheSameCodes) {
    const Bytes grey = lzwSamples()[3];
    const Bytes whole = compress(grey, grey.size());
    for (std::size_t piece : {1u, 7u, 254u, 255u, 600u}) EXPECT_EQ(compress(grey, piece), whole) << "piece " << piece;
}

TEST(LzwEncoderTest, OutputGoesOnInBlocksOf254Bytes) {
    // A stage that records the size of each write.
    class Recorder final : public TStage {
    public:
        void write(const std::uint8_t*, std::size_t count) override { sizes.push_back(count); }
        void finish() override {}
        std::vector<std::size_t> sizes;
    } recorder;
    const Bytes noise = lzwSamples()[0];
    TLzwStage stage(recorder);
    stage.write(noise.data(), noise.size());
    stage.finish();
    ASSERT_GT(recorder.sizes.size(), 2u);
    for (std::size_t i = 0; i + 1 < recorder.sizes.size(); ++i) EXPECT_EQ(recorder.sizes[i], 254u) << i;
    EXPECT_LE(recorder.sizes.back(), 254u);
}

}  // namespace
}  // namespace pagimo::codec
