#pragma once
// A SANE device in this process for the source manager's fuzz targets: its option descriptors
// go through the driver host's encoder and the manager's decoder as a real host's answer would,
// and everything else it answers comes from the fuzz input.
//
// Input: a count byte and that many options (a name, type, unit, size, capabilities and
// constraint, then a length byte and the first value's bytes); a length byte and the answers to
// option calls (one byte a call, taken in turn: status and what a set changed); the rest is
// read as the page goes (see start, getParameters, lend).

#include "fuzz_bytes.h"
#include "sanedsm/device_service.h"
#include "sanedsm/host_protocol.h"
#include "sanedsm/option_descriptor.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pagimo::sanedsm::fuzz {

// The names the source manager looks options up by; the last stands for a name of the input's.
inline constexpr std::array<std::string_view, 17> kOptionNames{
    "resolution", "x-resolution", "y-resolution", "mode", "depth", "source", "tl-x", "tl-y", "br-x", "br-y",
    "brightness", "contrast", "threshold", "preview", "", "page-width", ""};

// A descriptor as a backend hands it over, its fields from the input.
struct BackendOption {
    std::string name, title, description;
    SANE_Option_Descriptor record{};
    SANE_Range range{};
    std::vector<SANE_Word> words;              // count first, as SANE lays a word list out
    std::vector<std::string> texts;
    std::vector<SANE_String_Const> textPointers;  // null-terminated

    explicit BackendOption(FuzzBytes& in) {
        const std::uint8_t pick = in.u8();
        name = pick % kOptionNames.size() == kOptionNames.size() - 1 ? in.text()
                                                                      : std::string(kOptionNames[pick % kOptionNames.size()]);
        title = name;
        record.name = name.c_str();
        record.title = title.c_str();
        record.desc = description.c_str();
        record.type = static_cast<SANE_Value_Type>(in.u8() % 7);
        record.unit = static_cast<SANE_Unit>(in.u8() % 8);
        record.size = in.i32();
        record.cap = in.i32();
        record.constraint_type = static_cast<SANE_Constraint_Type>(in.u8() % 4);
        if (record.constraint_type == SANE_CONSTRAINT_RANGE) {
            range = {in.i32(), in.i32(), in.i32()};
            record.constraint.range = &range;
        } else if (record.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            const int count = in.u8() % 32;
            words.push_back(count);
            for (int i = 0; i < count; ++i) words.push_back(in.i32());
            record.constraint.word_list = words.data();
        } else if (record.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            const int count = in.u8() % 16;
            for (int i = 0; i < count; ++i) texts.push_back(in.text());
            for (const std::string& text : texts) textPointers.push_back(text.c_str());
            textPointers.push_back(nullptr);
            record.constraint.string_list = textPointers.data();
        }
    }
};

class FuzzDevice final : public DeviceService {
public:
    // Reads up to 32 options and their first values from the input.
    explicit FuzzDevice(FuzzBytes& in) : m_in(in) {
        const int count = in.u8() % 33;
        for (int i = 0; i < count; ++i) {
            const BackendOption option(in);
            MessageWriter out;
            putDescriptor(out, option.record);
            const std::string_view frame = out.frame();
            // The frame's length word first, as the host's socket carries it.
            MessageReader reader(frame.substr(sizeof(std::uint32_t)));
            m_descriptors.push_back(takeDescriptor(reader));
            std::size_t size = in.u8();
            const std::uint8_t* value = in.take(size);
            m_values.emplace_back(value, value + size);
        }
        std::size_t size = in.u8();
        const std::uint8_t* answers = in.take(size);
        m_answers.assign(answers, answers + size);
    }

    SANE_Status optionDescriptors(std::uint32_t, std::vector<std::optional<OptionDescriptor>>& descriptors) override {
        descriptors.assign(m_descriptors.begin(), m_descriptors.end());
        return SANE_STATUS_GOOD;
    }

    SANE_Status controlOption(std::uint32_t, SANE_Int option, SANE_Action action, void* value, std::size_t size,
                              SANE_Int* info) override {
        if (option < 1 || static_cast<std::size_t>(option) > m_values.size()) return SANE_STATUS_INVAL;
        std::vector<std::uint8_t>& stored = m_values[static_cast<std::size_t>(option) - 1];
        const std::uint8_t answer = m_answers.empty() ? 0 : m_answers[m_calls++ % m_answers.size()];
        if (action == SANE_ACTION_SET_VALUE) {
            const auto* bytes = static_cast<const std::uint8_t*>(value);
            stored.assign(bytes, bytes + size);
        } else if (action == SANE_ACTION_GET_VALUE) {
            std::memset(value, 0, size);
            if (!stored.empty()) std::memcpy(value, stored.data(), std::min(size, stored.size()));
        }
        if (info != nullptr) *info = answer & (SANE_INFO_INEXACT | SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS);
        return (answer & 0x80) != 0 ? static_cast<SANE_Status>(answer & 0x0f) : SANE_STATUS_GOOD;
    }

    // Format, last frame (a byte each), bytes a line, pixels a line, lines, depth (4 bytes each).
    SANE_Status getParameters(std::uint32_t, SANE_Parameters& p) override {
        p.format = static_cast<SANE_Frame>(m_in.u8() % 6);
        p.last_frame = m_in.u8() & 1;
        p.bytes_per_line = m_in.i32();
        p.pixels_per_line = m_in.i32();
        p.lines = m_in.i32();
        p.depth = m_in.i32();
        return SANE_STATUS_GOOD;
    }

    // A status byte: below 0xf0 the device starts.
    SANE_Status start(std::uint32_t) override {
        const std::uint8_t status = m_in.u8();
        return status < 0xf0 ? SANE_STATUS_GOOD : static_cast<SANE_Status>(status & 0x0f);
    }

    SANE_Status read(std::uint32_t, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length,
                     std::uint64_t limit) override {
        Lent lent;
        const SANE_Status status = lend(0, maxLength < 0 ? 0 : std::size_t(maxLength), limit, ReadWait{}, lent);
        if (lent.size > 0) std::memcpy(data, lent.data, lent.size);
        *length = static_cast<SANE_Int>(lent.size);
        return status;
    }

    // Each read: one byte saying how many bytes (or the end of the frame, or a failure), then
    // those bytes.
    SANE_Status lend(std::uint32_t, std::size_t maxLength, std::uint64_t limit, const ReadWait&,
                     Lent& lent) override {
        lent = Lent{};
        const std::uint8_t step = m_in.u8();
        if (m_in.empty() || step == 0) return SANE_STATUS_EOF;
        if (step >= 0xf8) return static_cast<SANE_Status>(step & 0x0f);
        std::size_t size = std::min<std::size_t>(std::size_t(step) * 64, maxLength);
        if (limit != 0) size = std::min<std::uint64_t>(size, limit);
        lent.data = m_in.take(size);
        lent.size = size;
        return SANE_STATUS_GOOD;
    }

    void cancel(std::uint32_t) override {}

private:
    FuzzBytes& m_in;
    std::vector<OptionDescriptor> m_descriptors;
    std::vector<std::vector<std::uint8_t>> m_values;
    std::vector<std::uint8_t> m_answers;
    std::size_t m_calls = 0;
};

}  // namespace pagimo::sanedsm::fuzz
