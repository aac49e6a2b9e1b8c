#pragma once
// Test-only 1-bit pages (1 = black, rows of ((width + 31) / 32) x 4 bytes) of several kinds:
// noise, runs of every length, text-like glyph rows, rows that shift a little from the one
// above, plain white and black.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pagimo::codec::testing {

using Row = std::vector<std::uint8_t>;

enum class PageKind { Noise, Runs, Text, Shifting, White, Black };

inline std::string PageKindName(PageKind kind) {
    switch (kind) {
    case PageKind::Noise: return "Noise";
    case PageKind::Runs: return "Runs";
    case PageKind::Text: return "Text";
    case PageKind::Shifting: return "Shifting";
    case PageKind::White: return "White";
    case PageKind::Black: return "Black";
    }
    return "Unknown";
}

inline std::size_t BilevelRowBytes(std::uint32_t width) { return (static_cast<std::size_t>(width) + 31) / 32 * 4; }

inline void SetPixels(Row& row, std::uint32_t from, std::uint32_t to, bool black) {
    for (std::uint32_t x = from; x < to; ++x) {
        const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
        if (black) {
            row[x / 8] |= mask;
        } else {
            row[x / 8] &= static_cast<std::uint8_t>(~mask);
        }
    }
}

// Runs with lengths from 0 to well past 2560, short ones most often.
inline Row RandomRunsRow(std::uint32_t width, std::mt19937& random) {
    Row row(BilevelRowBytes(width), 0);
    std::uint32_t x = 0;
    bool black = random() % 2 == 0;
    while (x < width) {
        std::uint32_t run;
        switch (random() % 8) {
        case 0: run = 64 + random() % 200; break;
        case 1: run = random() % 6000; break;
        default: run = 1 + random() % 12; break;
        }
        run = std::min(run, width - x);
        SetPixels(row, x, x + run, black);
        x += run;
        black = !black;
    }
    return row;
}

// Glyph-like blocks on text lines: strokes of 2-6 pixels, letters of 10-30, word gaps.
inline std::vector<Row> TextLikeRows(std::uint32_t width, std::uint32_t height, std::mt19937& random) {
    std::vector<Row> rows(height, Row(BilevelRowBytes(width), 0));
    const std::uint32_t lineHeight = 24, glyphHeight = 16;
    for (std::uint32_t top = 4; top + glyphHeight < height; top += lineHeight) {
        std::uint32_t x = 8;
        while (x + 40 < width) {
            const std::uint32_t letter = 10 + random() % 20;
            // A letter: a few vertical strokes and a bar, each of its own height.
            for (std::uint32_t stroke = x; stroke + 3 < x + letter; stroke += 4 + random() % 5) {
                const std::uint32_t thickness = 2 + random() % 4;
                const std::uint32_t from = top + random() % 6, to = top + glyphHeight - random() % 4;
                for (std::uint32_t y = from; y < to; ++y) SetPixels(rows[y], stroke, std::min(stroke + thickness, width), true);
            }
            SetPixels(rows[top + glyphHeight / 2], x, std::min(x + letter, width), true);
            x += letter + 2 + random() % 3;
            if (random() % 6 == 0) x += 12;  // word gap
        }
    }
    return rows;
}

inline std::vector<Row> MakePage(PageKind kind, std::uint32_t width, std::uint32_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<Row> rows;
    switch (kind) {
    case PageKind::Text: return TextLikeRows(width, height, random);
    case PageKind::White: return std::vector<Row>(height, Row(BilevelRowBytes(width), 0x00));
    case PageKind::Black: return std::vector<Row>(height, Row(BilevelRowBytes(width), 0xFF));
    case PageKind::Noise:
        for (std::uint32_t y = 0; y < height; ++y) {
            Row row(BilevelRowBytes(width));
            for (auto& byte : row) byte = static_cast<std::uint8_t>(random());
            rows.push_back(row);
        }
        return rows;
    case PageKind::Runs:
        for (std::uint32_t y = 0; y < height; ++y) rows.push_back(RandomRunsRow(width, random));
        return rows;
    case PageKind::Shifting:
        // Each row is the one above with its edges moved by up to 5 pixels, so that every
        // vertical offset, pass and horizontal mode occurs.
        rows.push_back(RandomRunsRow(width, random));
        for (std::uint32_t y = 1; y < height; ++y) {
            Row row(BilevelRowBytes(width), 0);
            const Row& above = rows.back();
            bool black = false;
            std::uint32_t runStart = 0;
            for (std::uint32_t x = 0; x <= width; ++x) {
                const bool pixel = x < width && (above[x / 8] & (0x80 >> (x % 8))) != 0;
                if (x < width && pixel == black) continue;
                const int shift = static_cast<int>(random() % 11) - 5;
                const auto edge = static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{x} + shift, runStart, width));
                SetPixels(row, runStart, edge, black);
                runStart = edge;
                black = pixel;
            }
            if (random() % 4 == 0) SetPixels(row, random() % width, width, random() % 2 == 0);
            rows.push_back(row);
        }
        return rows;
    }
    return rows;
}

}  // namespace pagimo::codec::testing
