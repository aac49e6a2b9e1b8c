// What a source answers to MSG_GET for a capability is outside input: a container of any type,
// any size, any item type and any count, or no container at all. The application reads every
// capability it knows into its parameter set, negotiates its choices (reading answers again
// between its sets) and reads the image layout; every block must be read whole or refused,
// never beyond its end, and no value read may take a list out of its bounds.
//
// Input: the source's answers in the order the application asks, each one byte of kind (low
// three bits: 0 one value, 1 enumeration, 2 array, 3 range, 4 an unknown container type,
// 5 success without a container, 6 failure; 7 the same as 0), one byte of length, and that
// many bytes of the block. Once the answers run out, every get fails.

#include "twain/capability.h"
#include "twain/capability_container.h"
#include "twain/dsm_loader.h"
#include "twain/twain_context.h"
#include "twain/twain_params.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace pagimo::twain;

struct Answer {
    std::uint8_t kind = 6;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

class ScriptedSource {
public:
    ScriptedSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) { s_current = this; }
    ~ScriptedSource() { s_current = nullptr; }
    ScriptedSource(const ScriptedSource&) = delete;
    ScriptedSource& operator=(const ScriptedSource&) = delete;

    static TW_UINT16 entry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return s_current == nullptr ? TWRC_FAILURE : s_current->answer(dg, dat, msg, data);
    }

private:
    Answer next() {
        Answer answer;
        if (m_size - m_at < 2) return answer;
        answer.kind = m_data[m_at] & 7;
        answer.size = std::min<std::size_t>(m_data[m_at + 1], m_size - m_at - 2);
        answer.bytes = m_data + m_at + 2;
        m_at += 2 + answer.size;
        return answer;
    }

    TW_UINT16 get(TW_CAPABILITY& capability) {
        const Answer answer = next();
        static constexpr TW_UINT16 kConTypes[] = {TWON_ONEVALUE, TWON_ENUMERATION, TWON_ARRAY, TWON_RANGE, 0x7777};
        if (answer.kind == 6) return TWRC_FAILURE;
        capability.ConType = kConTypes[answer.kind == 7 ? 0 : std::min<std::uint8_t>(answer.kind, 4)];
        if (answer.kind == 5) return TWRC_SUCCESS;
        capability.hContainer = pagimoGlobalAlloc(PAGIMO_GHND, answer.size);
        if (capability.hContainer == nullptr) return TWRC_FAILURE;
        if (answer.size > 0) {
            std::memcpy(pagimoGlobalLock(capability.hContainer), answer.bytes, answer.size);
            pagimoGlobalUnlock(capability.hContainer);
        }
        return TWRC_SUCCESS;
    }

    TW_UINT16 answer(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && msg == MSG_GET) return get(*static_cast<TW_CAPABILITY*>(data));
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && msg == MSG_SET) {
            // As a source reads what the application sends.
            const auto& capability = *static_cast<TW_CAPABILITY*>(data);
            TContainerValues values;
            ReadContainer(capability.ConType, capability.hContainer, values);
            return TWRC_SUCCESS;
        }
        if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT && msg == MSG_GET) {
            const Answer answer = next();
            auto& layout = *static_cast<TW_IMAGELAYOUT*>(data);
            if (answer.size > 0) std::memcpy(&layout, answer.bytes, std::min(answer.size, sizeof layout));
            return answer.kind == 6 ? TWRC_FAILURE : TWRC_SUCCESS;
        }
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
            static_cast<TW_STATUS*>(data)->ConditionCode = TWCC_BADVALUE;
            return TWRC_SUCCESS;
        }
        return TWRC_SUCCESS;
    }

    static inline ScriptedSource* s_current = nullptr;
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScriptedSource source(data, size);
    TManagerCache cache;
    TTwainParams params;
    TwainContext context(cache, &params);
    context.Session.managerLoaded(&ScriptedSource::entry);
    context.Session.openManager();
    context.Session.openSource();

    params.ReadCapabilities(context);
    Twain_SetCapabilities(context, params);
    TAcquireFrame frame;
    GetAcquireFrame(context, frame);
    TDoubleList resolution;
    GetFix32asDouble(context, ICAP_XRESOLUTION, resolution);
    TIntegerList pixelTypes;
    GetUINT16asInteger(context, ICAP_PIXELTYPE, pixelTypes);
    return 0;
}
