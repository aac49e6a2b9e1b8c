#pragma once
// The PDF value kinds the writer needs, each able to write itself. A document is built as a
// tree of these objects and written in one pass at the end; `Write` produces every byte of the
// file except the header, the obj/endobj framing, the cross-reference table and the trailer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pagimo::platform {
class Stream;
class TempFile;
}  // namespace pagimo::platform

namespace pagimo::pdf {

class TPDFObject {
public:
    virtual ~TPDFObject() = default;
    TPDFObject(const TPDFObject&) = delete;
    TPDFObject& operator=(const TPDFObject&) = delete;

    // Appends the object's text to `out`; records the position in Offset first.
    virtual void Write(platform::Stream& out) = 0;
    // A copy that owns all it holds and writes the same text; neither numbered nor placed.
    virtual std::unique_ptr<TPDFObject> Clone() const = 0;

    std::int32_t ObjectNumber = 0;  // given by the builder; 0 when written inline
    std::int64_t Offset = 0;        // where the object's text (or, registered, its obj line) starts
    bool NotOwned = false;          // a container holding the object does not free it

protected:
    TPDFObject() = default;
};

// A container frees what it holds unless the object is marked NotOwned.
struct TPDFContainerRelease {
    void operator()(TPDFObject* object) const {
        if (object != nullptr && !object->NotOwned) delete object;
    }
};
using TPDFSlot = std::unique_ptr<TPDFObject, TPDFContainerRelease>;

class TPDFRefObject final : public TPDFObject {
public:
    explicit TPDFRefObject(std::int32_t targetNumber, std::int32_t generation = 0)
        : TargetNumber(targetNumber), Generation(generation) {}
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    std::int32_t TargetNumber;
    std::int32_t Generation;
};

class TPDFIntegerObject final : public TPDFObject {
public:
    explicit TPDFIntegerObject(std::int32_t value) : Value(value) {}
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    std::int32_t Value;
};

class TPDFRealObject final : public TPDFObject {
public:
    explicit TPDFRealObject(double value) : Value(value) {}
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    double Value;
};

class TPDFBooleanObject final : public TPDFObject {
public:
    explicit TPDFBooleanObject(bool value) : Value(value) {}
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    bool Value;
};

// A byte string, written between parentheses with the PDF escapes.
class TPDFStringObject final : public TPDFObject {
public:
    explicit TPDFStringObject(std::string value) : Value(std::move(value)) {}
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    std::string Value;
};

// A name without its solidus; bytes outside 0x21..0x7E are written as #XX.
class TPDFNameObject final : public TPDFObject {
public:
    explicit TPDFNameObject(std::string value) : Value(std::move(value)) {}
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    std::string Value;
};

class TPDFArrayObject final : public TPDFObject {
public:
    TPDFArrayObject() = default;
    ~TPDFArrayObject() override;
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    void Add(std::unique_ptr<TPDFObject> element) { Elements.emplace_back(element.release()); }

    std::vector<TPDFSlot> Elements;
};

class TPDFDictionaryObject final : public TPDFObject {
public:
    using Entry = std::pair<std::string, TPDFSlot>;

    TPDFDictionaryObject() = default;
    ~TPDFDictionaryObject() override;
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    void AddEntry(std::string key, std::unique_ptr<TPDFObject> object);
    // Holds an object owned elsewhere: marks it NotOwned so the dictionary never frees it.
    void AddBorrowedEntry(std::string key, TPDFObject& object);
    void InsertEntry(std::size_t position, std::string key, std::unique_ptr<TPDFObject> object);
    // The first entry whose key matches, letter case ignored; null when there is none.
    TPDFObject* FindEntry(const std::string& key) const;
    // Frees the first matching entry's object and puts `object` in its place; appends when
    // no entry matches.
    void ReplaceEntry(const std::string& key, std::unique_ptr<TPDFObject> object);

    std::vector<Entry> Entries;  // insertion order, keys without the solidus
};

// A stream: a dictionary whose first entry is Length, and its bytes, in memory or, once
// spilled, in a temporary file that disappears with the object.
class TPDFStreamObject final : public TPDFObject {
public:
    TPDFStreamObject();
    TPDFStreamObject(const void* bytes, std::size_t count);
    explicit TPDFStreamObject(std::vector<std::uint8_t>&& bytes);
    ~TPDFStreamObject() override;
    void Write(platform::Stream& out) override;
    std::unique_ptr<TPDFObject> Clone() const override;

    void AppendData(const void* bytes, std::size_t count);
    // The stream with its bytes in memory; throws std::logic_error once spilled.
    std::unique_ptr<TPDFStreamObject> CloneStream() const;
    // Moves Data to a new temporary file. When the file cannot be created or written, throws
    // platform::Error and keeps Data.
    void SpillToTemporaryFile();

    // Bytes the stream holds, in memory or spilled.
    std::int64_t DataLength() const;
    bool IsSpilled() const { return SpillFile != nullptr; }

    std::vector<std::uint8_t> Data;
    std::unique_ptr<TPDFDictionaryObject> Dictionary;
    std::unique_ptr<platform::TempFile> SpillFile;
    std::int64_t SpillLength = 0;
};

// Largest piece copied from a spill file to the output at a time.
inline constexpr std::size_t kSpillCopyChunk = 196607;

}  // namespace pagimo::pdf
