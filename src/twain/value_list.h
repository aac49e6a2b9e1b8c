#pragma once
// Value lists: what a source offers for a multi-valued option (items, or a range) and the value
// in force, with a change mask that records what the application changed since the source was
// last read. Only a list with a non-zero mask is sent back to the source.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pagimo::twain {

// Bits of ChangeMask().
constexpr std::uint8_t kItemsChanged = 1;
constexpr std::uint8_t kRangeChanged = 2;
constexpr std::uint8_t kCurrentChanged = 4;

// Items are kept as raw bytes of one fixed size, so lists compare and copy items bytewise.
class TValueList {
public:
    virtual ~TValueList() = default;
    TValueList(const TValueList&) = delete;
    TValueList& operator=(const TValueList&) = delete;

    // Grows or shrinks to `count` items (new items zero); a negative count is ignored.
    virtual void SetCount(std::int32_t count);
    // Removes item `index` when it exists.
    virtual void Delete(std::int32_t index);
    // Count 0, storage freed, mask 0 (typed lists also zero the range and current value).
    virtual void Clear();
    // Copies count, item size, mask and items.
    virtual void Assign(const TValueList& source);

    std::int32_t Count() const { return m_count; }
    std::size_t ItemSize() const { return m_itemSize; }
    std::uint8_t ChangeMask() const { return m_changeMask; }
    void SetChangeMask(std::uint8_t mask) { m_changeMask = mask; }

    // Optional notifications: before the current value is read, after it changed.
    std::function<void(TValueList&)> OnBeforeReadCurrent;
    std::function<void(TValueList&)> OnAfterChangeCurrent;

protected:
    explicit TValueList(std::size_t itemSize) : m_itemSize(itemSize) {}

    const std::uint8_t* itemBytes(std::int32_t index) const;
    void appendBytes(const void* item);
    bool setItemBytes(std::int32_t index, const void* item);
    std::int32_t indexOfBytes(const void* item) const;
    void markChanged(std::uint8_t bits) { m_changeMask |= bits; }

private:
    std::int32_t capacity() const;
    void reserveItems(std::int32_t count);

    std::size_t m_itemSize;
    std::int32_t m_count = 0;
    std::vector<std::uint8_t> m_storage;
    std::uint8_t m_changeMask = 0;
};

template <typename T>
class TTypedValueList : public TValueList {
public:
    TTypedValueList() : TValueList(sizeof(T)) {}

    // Item `index`, or zero when there is no such item.
    T Item(std::int32_t index) const;
    void Add(T value) { appendBytes(&value); }
    void SetItem(std::int32_t index, T value) { setItemBytes(index, &value); }
    // First index whose bytes equal `value`, else -1.
    std::int32_t IndexOf(T value) const { return indexOfBytes(&value); }

    T RangeMin() const { return m_rangeMin; }
    T RangeMax() const { return m_rangeMax; }
    T RangeStep() const { return m_rangeStep; }
    void SetRangeMin(T value) { setRange(m_rangeMin, value); }
    void SetRangeMax(T value) { setRange(m_rangeMax, value); }
    void SetRangeStep(T value) { setRange(m_rangeStep, value); }

    T CurrentValue() {
        if (OnBeforeReadCurrent) OnBeforeReadCurrent(*this);
        return m_current;
    }
    // Stores `value` and marks the current value changed, unless it is already in force.
    void SetCurrent(T value);

    void Clear() override;
    // From a list of the same kind, also the range and current value; from another kind of
    // list, whose items this list could not read, the result is an empty list.
    void Assign(const TValueList& source) override;

private:
    void setRange(T& slot, T value) {
        slot = value;
        markChanged(kRangeChanged);
    }

    T m_rangeMin{};
    T m_rangeMax{};
    T m_rangeStep{};
    T m_current{};
};

class TIntegerList final : public TTypedValueList<std::int32_t> {};
class TDoubleList final : public TTypedValueList<double> {};

extern template class TTypedValueList<std::int32_t>;
extern template class TTypedValueList<double>;

}  // namespace pagimo::twain
