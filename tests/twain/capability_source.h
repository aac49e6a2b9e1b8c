/*
 * Stands in for an open TWAIN source inside the test process. The static entry routes each call to
 * s_current, the most recently constructed instance. Tests fill per-capability answer tables,
 * either as raw container bytes or through the record helpers. On MSG_GET the stored bytes are
 * copied into a fresh global memory handle. Each MSG_SET is decoded with ReadContainer and
 * recorded, and a one-value set also rewrites the stored current value so later reads see it.
 * Failures store a condition code that the next DAT_STATUS query returns.
 */
#pragma once
// An open source answering capability requests from a table, in this process: the context's
// entry point is this fake's DSM_Entry. It builds its answers byte by byte as a source would
// and records every MSG_SET it receives, decoded.

#include "platform/global_memory.h"
#include "twain/capability_container.h"
#include "twain/twain_context.h"
#include "twain/twain_types.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace pagimo::twain::test {

// Holds one received set: the capability and its decoded container values.
struct RecordedSet {
    TW_UINT16 Cap;
    TContainerValues Values;
};

class FakeCapabilitySource {
public:
    // Makes this instance the one the entry answers for; a later instance takes over.
    FakeCapabilitySource() { s_current = this; }
    // Once cleared, every entry call returns failure.
    ~FakeCapabilitySource() { s_current = nullptr; }
    // Copying is deleted because s_current points at one specific object.
    FakeCapabilitySource(const FakeCapabilitySource&) = delete;
    FakeCapabilitySource& operator=(const FakeCapabilitySource&) = delete;

    // Takes the context to state 4 the way a manager would: loaded, opened, source opened.
    void attach(TwainContext& context) {
        context.Session.managerLoaded(&FakeCapabilitySource::entry);
        context.Session.openManager();
        context.Session.openSource();
    }

    // Replaces any earlier answer for the capability.
    void oneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 item) {
        m_answers[cap] = bytesOf(TW_ONEVALUE{itemType, item});
        m_conTypes[cap] = TWON_ONEVALUE;
    }
    void fix32(TW_UINT16 cap, double value) { oneValue(cap, TWTY_FIX32, fix32ToSlot(doubleToFix32(value))); }
    // Lays out the 2-byte item type, the 4-byte count, the 4-byte current index, a zero default
    // index, and then each item at its type's size. For example, three UINT16 items take 6 + 8 + 6
    // = 20 bytes. Note that current is an index, not a value.
    void enumeration(TW_UINT16 cap, TW_UINT16 itemType, const std::vector<TW_UINT32>& items, TW_UINT32 current) {
        std::vector<std::uint8_t> bytes = header(itemType, static_cast<TW_UINT32>(items.size()));
        append(bytes, current, 4);
        append(bytes, 0, 4);  // default index
        for (TW_UINT32 item : items) append(bytes, item, itemTypeSize(itemType));
        m_answers[cap] = bytes;
        m_conTypes[cap] = TWON_ENUMERATION;
    }
    // An array has the header and the items, but no index fields.
    void array(TW_UINT16 cap, TW_UINT16 itemType, const std::vector<TW_UINT32>& items) {
        std::vector<std::uint8_t> bytes = header(itemType, static_cast<TW_UINT32>(items.size()));
        for (TW_UINT32 item : items) append(bytes, item, itemTypeSize(itemType));
        m_answers[cap] = bytes;
        m_conTypes[cap] = TWON_ARRAY;
    }
    void range(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 min, TW_UINT32 max, TW_UINT32 step, TW_UINT32 def,
               TW_UINT32 current) {
        m_answers[cap] = bytesOf(TW_RANGE{itemType, min, max, step, def, current});
        m_conTypes[cap] = TWON_RANGE;
    }
    // Any bytes, for malformed answers.
    void raw(TW_UINT16 cap, TW_UINT16 conType, std::vector<std::uint8_t> bytes) {
        m_answers[cap] = std::move(bytes);
        m_conTypes[cap] = conType;
    }
    // MSG_GET succeeds without handing over a container.
    void noContainer(TW_UINT16 cap) { m_withoutContainer.insert(cap); }
    // A rejected set is still recorded before it fails.
    void rejectSets(TW_UINT16 cap) { m_rejected.insert(cap); }

    const std::vector<RecordedSet>& sets() const { return m_sets; }
    std::vector<TW_UINT16> setCaps() const {
        std::vector<TW_UINT16> caps;
        for (const RecordedSet& set : m_sets) caps.push_back(set.Cap);
        return caps;
    }
    void clearSets() { m_sets.clear(); }
    // Records every MSG_GET, including those for capabilities with no answer.
    std::vector<TW_UINT16> gets;
    // Layout is returned by layout gets, but layout sets only append to layoutSets and never
    // change it.
    TW_IMAGELAYOUT Layout{};
    std::vector<TW_IMAGELAYOUT> layoutSets;

private:
    template <typename Record>
    static std::vector<std::uint8_t> bytesOf(const Record& record) {
        std::vector<std::uint8_t> bytes(sizeof(Record));
        std::memcpy(bytes.data(), &record, sizeof(Record));
        return bytes;
    }
    // Writes the lowest byte first, so 0x0102 with size 2 gives 02 then 01.
    static void append(std::vector<std::uint8_t>& bytes, TW_UINT32 value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    static std::vector<std::uint8_t> header(TW_UINT16 itemType, TW_UINT32 count) {
        std::vector<std::uint8_t> bytes;
        append(bytes, itemType, 2);
        append(bytes, count, 4);
        return bytes;
    }

    // Stores the condition for the next DAT_STATUS query. The condition is not reset on success.
    TW_UINT16 fail(TW_UINT16 condition) {
        m_condition = condition;
        return TWRC_FAILURE;
    }

    // An unknown capability fails with CAPUNSUPPORTED. For a known one, the answer is copied into
    // a newly allocated handle, and the fake keeps no reference to that handle.
    TW_UINT16 get(TW_CAPABILITY& capability) {
        gets.push_back(capability.Cap);
        auto answer = m_answers.find(capability.Cap);
        if (answer == m_answers.end()) return fail(TWCC_CAPUNSUPPORTED);
        capability.ConType = m_conTypes[capability.Cap];
        if (m_withoutContainer.count(capability.Cap) != 0) return TWRC_SUCCESS;
        capability.hContainer = pagimoGlobalAlloc(PAGIMO_GHND, answer->second.size());
        std::memcpy(pagimoGlobalLock(capability.hContainer), answer->second.data(), answer->second.size());
        pagimoGlobalUnlock(capability.hContainer);
        return TWRC_SUCCESS;
    }

    // The set is decoded and recorded before the rejection check, so refused sets also appear in
    // sets().
    TW_UINT16 set(const TW_CAPABILITY& capability) {
        RecordedSet recorded{capability.Cap, {}};
        ReadContainer(capability.ConType, capability.hContainer, recorded.Values);
        m_sets.push_back(recorded);
        if (m_rejected.count(capability.Cap) != 0) return fail(TWCC_BADVALUE);
        // A one value set becomes the current value of what the source answers afterwards.
        if (capability.ConType == TWON_ONEVALUE) {
            auto answer = m_answers.find(capability.Cap);
            if (answer != m_answers.end() && m_conTypes[capability.Cap] == TWON_ENUMERATION) {
                updateEnumerationCurrent(answer->second, recorded.Values.CurrentValue);
            } else if (answer != m_answers.end() && m_conTypes[capability.Cap] == TWON_ONEVALUE) {
                std::memcpy(answer->second.data() + 2, &recorded.Values.CurrentValue, 4);
            }
        }
        return TWRC_SUCCESS;
    }

    // Offset 6 is the current index, after the type and the count. A value that is not among the
    // items leaves the bytes as they are, and with duplicate items the last match wins.
    static void updateEnumerationCurrent(std::vector<std::uint8_t>& bytes, TW_UINT32 value) {
        TContainerValues values;
        if (!ParseContainer(TWON_ENUMERATION, bytes.data(), bytes.size(), values)) return;
        for (TW_UINT32 i = 0; i < values.Items.size(); ++i) {
            if (values.Items[i] == value) std::memcpy(bytes.data() + 6, &i, 4);
        }
    }

    // Anything not handled here fails with BADPROTOCOL, which also sets the condition that the
    // next status query reports.
    TW_UINT16 answer(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
            static_cast<TW_STATUS*>(data)->ConditionCode = m_condition;
            return TWRC_SUCCESS;
        }
        if (dg == DG_CONTROL && ((dat == DAT_PARENT && msg == MSG_OPENDSM) || (dat == DAT_IDENTITY && msg == MSG_OPENDS)))
            return TWRC_SUCCESS;
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && msg == MSG_GET) return get(*static_cast<TW_CAPABILITY*>(data));
        if (dg == DG_CONTROL && dat == DAT_CAPABILITY && msg == MSG_SET) return set(*static_cast<TW_CAPABILITY*>(data));
        if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT && msg == MSG_GET) {
            *static_cast<TW_IMAGELAYOUT*>(data) = Layout;
            return TWRC_SUCCESS;
        }
        if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT && msg == MSG_SET) {
            layoutSets.push_back(*static_cast<TW_IMAGELAYOUT*>(data));
            return TWRC_SUCCESS;
        }
        return fail(TWCC_BADPROTOCOL);
    }

    // Ignores both identities and forwards only the triplet and data.
    static TW_UINT16 entry(pTW_IDENTITY, pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return s_current == nullptr ? TWRC_FAILURE : s_current->answer(dg, dat, msg, data);
    }

    static inline FakeCapabilitySource* s_current = nullptr;
    // This map and m_conTypes are kept in step and are keyed by capability.
    std::map<TW_UINT16, std::vector<std::uint8_t>> m_answers;
    std::map<TW_UINT16, TW_UINT16> m_conTypes;
    std::set<TW_UINT16> m_withoutContainer;
    std::set<TW_UINT16> m_rejected;
    std::vector<RecordedSet> m_sets;
    TW_UINT16 m_condition = TWCC_SUCCESS;
};

}  // namespace pagimo::twain::test
