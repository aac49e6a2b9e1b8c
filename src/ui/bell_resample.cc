/*
 * Scales an image with a separable bell filter. `contributions` builds, for one axis, a table of
 * which source samples each output sample reads and with what normalised weights. `bellResample`
 * applies the horizontal table to every source row, writing float RGB triples into a buffer. It
 * then applies the vertical table down that buffer's columns. The input is converted to RGB32 and
 * only red, green and blue are weighted, so alpha is dropped. Results are rounded and clamped to
 * bytes.
 */
#include "ui/bell_resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pagimo::ui {

namespace {

// At scale 1 the window is centre ±1.5, so an output sample reads three or four source samples.
constexpr double kBellSupport = 1.5;
constexpr int kChannels = 3;

// The pieces meet at |t| = 0.5, where both give 0.5. The curve falls to 0 at 1.5 and stays there.
double bell(double t) {
    t = std::fabs(t);
    if (t < 0.5) return 0.75 - t * t;
    if (t < kBellSupport) {
        const double u = t - kBellSupport;
        return 0.5 * u * u;
    }
    return 0.0;
}

// The source samples one output sample reads, with their weights summing to 1.
struct Contribution {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Contribution> contributions(int sourceLength, int targetLength) {
    // A scale above 1 enlarges. Shrinking 200 to 100 gives scale 0.5, stretch 0.5 and a width of 3
    // source samples on each side.
    const double scale = static_cast<double>(targetLength) / sourceLength;
    // Shrinking widens the filter over the source, so every source sample counts.
    const double stretch = scale < 1.0 ? scale : 1.0;
    const double width = kBellSupport / stretch;
    std::vector<Contribution> table(static_cast<std::size_t>(targetLength));
    for (int i = 0; i < targetLength; ++i) {
        // Maps output sample centres onto source coordinates. At scale 0.5, output 0 lands at 1 −
        // 0.5 = 0.5, halfway between source samples 0 and 1.
        const double centre = (i + 0.5) / scale - 0.5;
        const int left = static_cast<int>(std::ceil(centre - width));
        const int right = static_cast<int>(std::floor(centre + width));
        Contribution& c = table[static_cast<std::size_t>(i)];
        // Raw weights are kept so they can be divided by their sum afterwards.
        std::vector<double> raw;
        double sum = 0.0;
        for (int j = left; j <= right; ++j) {
            const double w = bell((centre - j) * stretch);
            raw.push_back(w);
            sum += w;
        }
        // Samples beyond the edges read the edge sample: fold their weight onto it.
        c.first = std::clamp(left, 0, sourceLength - 1);
        const int last = std::clamp(right, 0, sourceLength - 1);
        c.weights.assign(static_cast<std::size_t>(last - c.first + 1), 0.0f);
        for (int j = left; j <= right; ++j) {
            const int at = std::clamp(j, 0, sourceLength - 1) - c.first;
            // Dividing by sum makes each table's weights add to 1, so a flat area keeps its value
            // at any scale.
            c.weights[static_cast<std::size_t>(at)] += static_cast<float>(raw[static_cast<std::size_t>(j - left)] / sum);
        }
    }
    return table;
}

}  // namespace

QImage bellResample(const QImage& source, QSize size) {
    if (source.isNull() || size.isEmpty()) return {};
    // RGB32 gives every scanline 32-bit pixels that can be read as QRgb.
    const QImage input = source.convertToFormat(QImage::Format_RGB32);
    const int sourceWidth = input.width();
    const int sourceHeight = input.height();
    const std::vector<Contribution> across = contributions(sourceWidth, size.width());
    const std::vector<Contribution> down = contributions(sourceHeight, size.height());

    // Rows first: every source row becomes a row of the target width.
    std::vector<float> rows(static_cast<std::size_t>(sourceHeight) * size.width() * kChannels);
    // The buffer holds all sourceHeight rows at the target width, so the vertical pass can read
    // any source row it needs.
    for (int y = 0; y < sourceHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(input.constScanLine(y));
        float* out = rows.data() + static_cast<std::size_t>(y) * size.width() * kChannels;
        for (int x = 0; x < size.width(); ++x) {
            const Contribution& c = across[static_cast<std::size_t>(x)];
            float r = 0, g = 0, b = 0;
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                // c.first + k stays within 0..sourceWidth−1 because contributions clamped both
                // ends of the range.
                const QRgb pixel = line[c.first + static_cast<int>(k)];
                r += c.weights[k] * qRed(pixel);
                g += c.weights[k] * qGreen(pixel);
                b += c.weights[k] * qBlue(pixel);
            }
            out[kChannels * x] = r;
            out[kChannels * x + 1] = g;
            out[kChannels * x + 2] = b;
        }
    }

    QImage target(size, QImage::Format_RGB32);
    // Rounds to the nearest level and clamps, in case float sums stray just outside 0..255.
    const auto level = [](float value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); };
    const std::size_t stride = static_cast<std::size_t>(size.width()) * kChannels;
    for (int y = 0; y < size.height(); ++y) {
        const Contribution& c = down[static_cast<std::size_t>(y)];
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            float sum[kChannels] = {0, 0, 0};
            for (std::size_t k = 0; k < c.weights.size(); ++k) {
                // c.first + k is a source row index, and stride is one buffered row of the target
                // width.
                const float* in = rows.data() + (c.first + k) * stride + static_cast<std::size_t>(kChannels) * x;
                for (int channel = 0; channel < kChannels; ++channel) sum[channel] += c.weights[k] * in[channel];
            }
            line[x] = qRgb(level(sum[0]), level(sum[1]), level(sum[2]));
        }
    }
    return target;
}

}  // namespace pagimo::ui
