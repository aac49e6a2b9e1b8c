/*
 * Keeps list items as raw bytes of one width in a zero-filled byte vector and grows its capacity
 * by doubling. Every mutator that changes items marks kItemsChanged in the change mask, while
 * Clear resets the mask and Assign copies it from the source. The typed template reads and writes
 * items through those byte helpers and adds the range and current value, and only its int32 and
 * double forms are compiled here.
 */
#include "twain/value_list.h"

#include <algorithm>
#include <cstring>

namespace pagimo::twain {

// A zero item size is guarded so the division cannot fault; such a list reports capacity 0.
std::int32_t TValueList::capacity() const {
    return m_itemSize == 0 ? 0 : static_cast<std::int32_t>(m_storage.size() / m_itemSize);
}

// Capacity at least doubles: with room for 3 items, a request for 4 grows to 6. The product is
// computed in 64 bits so doubling a large capacity cannot overflow 32 bits, and resize zero-fills
// the new bytes.
void TValueList::reserveItems(std::int32_t count) {
    const std::int32_t old = capacity();
    if (count <= old) return;
    const std::int64_t grown = std::max<std::int64_t>(2 * static_cast<std::int64_t>(old), count);
    m_storage.resize(static_cast<std::size_t>(grown) * m_itemSize, 0);
}

// Zeroing the dropped tail keeps every byte past m_count zero, which the growth path relies on
// when items reappear. The mask is marked even when the count does not change.
void TValueList::SetCount(std::int32_t count) {
    if (count < 0) return;
    reserveItems(count);
    // Items beyond the new count are zeroed, so growing again yields zero items.
    if (count < m_count) {
        std::fill(m_storage.begin() + static_cast<std::ptrdiff_t>(count * m_itemSize),
                  m_storage.begin() + static_cast<std::ptrdiff_t>(m_count * m_itemSize), 0);
    }
    m_count = count;
    markChanged(kItemsChanged);
}

// Later items move down one slot and the freed last slot is zeroed: deleting index 0 of three
// items copies items 1 and 2 to slots 0 and 1.
void TValueList::Delete(std::int32_t index) {
    if (index < 0 || index >= m_count) return;
    auto first = m_storage.begin() + static_cast<std::ptrdiff_t>(index * m_itemSize);
    auto end = m_storage.begin() + static_cast<std::ptrdiff_t>(m_count * m_itemSize);
    std::copy(first + static_cast<std::ptrdiff_t>(m_itemSize), end, first);
    std::fill(end - static_cast<std::ptrdiff_t>(m_itemSize), end, 0);
    --m_count;
    markChanged(kItemsChanged);
}

// Swapping with an empty vector releases the capacity, which clear() on its own would keep; with
// the mask reset, a cleared list counts as unchanged.
void TValueList::Clear() {
    m_count = 0;
    std::vector<std::uint8_t>().swap(m_storage);
    m_changeMask = 0;
}

// Only the live items are copied, so the new storage holds exactly Count items; the notification
// callbacks stay those of this list.
void TValueList::Assign(const TValueList& source) {
    if (&source == this) return;
    m_itemSize = source.m_itemSize;
    m_count = source.m_count;
    m_storage.assign(source.m_storage.begin(),
                     source.m_storage.begin() + static_cast<std::ptrdiff_t>(source.m_count * source.m_itemSize));
    m_changeMask = source.m_changeMask;
}

// Callers receive nullptr for any index outside 0..Count-1.
const std::uint8_t* TValueList::itemBytes(std::int32_t index) const {
    if (index < 0 || index >= m_count) return nullptr;
    return m_storage.data() + static_cast<std::size_t>(index) * m_itemSize;
}

// Reserving first makes room for the write at slot m_count; a reallocation here invalidates
// pointers obtained earlier from itemBytes.
void TValueList::appendBytes(const void* item) {
    reserveItems(m_count + 1);
    std::memcpy(m_storage.data() + static_cast<std::size_t>(m_count) * m_itemSize, item, m_itemSize);
    ++m_count;
    markChanged(kItemsChanged);
}

// An index out of range changes nothing, the mask included, and answers false.
bool TValueList::setItemBytes(std::int32_t index, const void* item) {
    if (index < 0 || index >= m_count) return false;
    std::memcpy(m_storage.data() + static_cast<std::size_t>(index) * m_itemSize, item, m_itemSize);
    markChanged(kItemsChanged);
    return true;
}

// Comparison is bytewise, so for doubles 0.0 and -0.0 count as different items.
std::int32_t TValueList::indexOfBytes(const void* item) const {
    for (std::int32_t i = 0; i < m_count; ++i) {
        if (std::memcmp(itemBytes(i), item, m_itemSize) == 0) return i;
    }
    return -1;
}

template <typename T>
T TTypedValueList<T>::Item(std::int32_t index) const {
    T value{};
    const std::uint8_t* bytes = itemBytes(index);
    if (bytes != nullptr && ItemSize() == sizeof(T)) std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename T>
void TTypedValueList<T>::SetCurrent(T value) {
    // For doubles a NaN never equals the stored value, so setting NaN marks the change and fires
    // the callback every time.
    if (value != m_current) {  // exact comparison, for doubles too
        m_current = value;
        markChanged(kCurrentChanged);
        if (OnAfterChangeCurrent) OnAfterChangeCurrent(*this);
    }
}

template <typename T>
void TTypedValueList<T>::Clear() {
    // The base clear empties storage and mask; the typed fields are then zeroed too.
    TValueList::Clear();
    m_rangeMin = m_rangeMax = m_rangeStep = m_current = T{};
}

template <typename T>
void TTypedValueList<T>::Assign(const TValueList& source) {
    // The cast succeeds only for the same instantiation, so an int32 list cannot take items from a
    // double list.
    const auto* same = dynamic_cast<const TTypedValueList<T>*>(&source);
    if (same == nullptr) {
        Clear();
        return;
    }
    TValueList::Assign(source);
    m_rangeMin = same->m_rangeMin;
    m_rangeMax = same->m_rangeMax;
    m_rangeStep = same->m_rangeStep;
    m_current = same->m_current;
}

// Explicit instantiations matching the extern template declarations in the header, so other units
// link against these two and compile no copies of their own.
template class TTypedValueList<std::int32_t>;
template class TTypedValueList<double>;

}  // namespace pagimo::twain
