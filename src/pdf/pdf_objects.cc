/*
 * Writes and deep-copies the PDF object model. Each Write first records in Offset the stream
 * position where the object begins and then emits its PDF syntax; arrays and dictionaries write
 * their children inline by calling each child's Write in turn. Dictionaries keep their entries in
 * insertion order and match keys ignoring ASCII case. A stream keeps its data in memory, or in a
 * temporary file once spilled, and its Length entry is only fixed when the stream is written.
 * Clone copies recursively, but a spilled stream refuses to be cloned.
 */
#include "pdf/pdf_objects.h"

#include "pdf/pdf_format.h"
#include "platform/error.h"
#include "platform/hex.h"
#include "platform/temp_file.h"

#include <algorithm>
#include <cctype>

namespace pagimo::pdf {

namespace {

// Name bytes from '!' to '~' are written as they are; any other byte is written as '#' plus two
// uppercase hex digits, so a space becomes #20.
constexpr std::uint8_t kFirstRegularNameByte = 0x21;
constexpr std::uint8_t kLastRegularNameByte = 0x7E;

// The two-character escapes of a literal string; 0 for bytes written as they are.
char stringEscape(char byte) {
    switch (byte) {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case '(': return '(';
    case ')': return ')';
    case '\\': return '\\';
    default: return 0;
    }
}

// The four-iterator std::equal also requires equal lengths, so "Length" matches "length" but "Len"
// does not.
bool sameKey(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Frees the elements from the last to the first.
template <typename List>
void releaseBackToFront(List& list) {
    while (!list.empty()) list.pop_back();
}

}  // namespace

// Written as the target's number, its generation and R, for example 12 0 R.
void TPDFRefObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    WriteText(out, Concat({FormatInteger(TargetNumber), " ", FormatInteger(Generation), " R"}));
}

void TPDFIntegerObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    WriteText(out, FormatInteger(Value));
}

void TPDFRealObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    WriteText(out, FormatReal(Value));
}

void TPDFBooleanObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    WriteText(out, Value ? "true" : "false");
}

// Reserves room for the two parentheses; escaped bytes only make the string grow beyond that.
void TPDFStringObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    std::string text;
    text.reserve(Value.size() + 2);
    text += '(';
    for (const char byte : Value) {
        if (const char escape = stringEscape(byte); escape != 0) {
            text += '\\';
            text += escape;
        } else {
            text += byte;
        }
    }
    text += ')';
    WriteText(out, text);
}

// The leading slash is always written, even for an empty Value.
void TPDFNameObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    std::string text = "/";
    for (const char c : Value) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= kFirstRegularNameByte && byte <= kLastRegularNameByte)
            text += c;
        else
            text.append(1, '#').append(platform::toHex(byte, 2, platform::HexCase::Upper));
    }
    WriteText(out, text);
}

// Elements are freed from the last to the first.
TPDFArrayObject::~TPDFArrayObject() { releaseBackToFront(Elements); }

// Every element, the last one included, is followed by a space, so a media box is written as [0 0
// 612 792 ].
void TPDFArrayObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    WriteText(out, "[");
    for (const auto& element : Elements) {
        element->Write(out);
        WriteText(out, " ");
    }
    WriteText(out, "]");
}

TPDFDictionaryObject::~TPDFDictionaryObject() { releaseBackToFront(Entries); }

// Each entry goes on its own line as /Key value, and key spelling and order are kept as they were
// added.
void TPDFDictionaryObject::Write(platform::Stream& out) {
    Offset = StreamPosition(out);
    WriteText(out, "<< ");
    for (const auto& [key, object] : Entries) {
        WriteText(out, Concat({"/", key, " "}));
        object->Write(out);
        WriteText(out, "\n");
    }
    WriteText(out, ">>");
}

// Duplicate keys are not checked; the entry is appended, and the dictionary takes ownership of the
// released pointer.
void TPDFDictionaryObject::AddEntry(std::string key, std::unique_ptr<TPDFObject> object) {
    Entries.emplace_back(std::move(key), TPDFSlot(object.release()));
}

// The object is marked NotOwned before its pointer is stored; the builder sets the same flag on
// its shared resources.
void TPDFDictionaryObject::AddBorrowedEntry(std::string key, TPDFObject& object) {
    object.NotOwned = true;
    Entries.emplace_back(std::move(key), TPDFSlot(&object));
}

void TPDFDictionaryObject::InsertEntry(std::size_t position, std::string key, std::unique_ptr<TPDFObject> object) {
    // A position past the end is clamped to the end, so it appends; the builder uses position 1 to
    // put Pages right after the catalog's Type.
    position = std::min(position, Entries.size());
    Entries.emplace(Entries.begin() + static_cast<std::ptrdiff_t>(position), std::move(key), TPDFSlot(object.release()));
}

// Returns the first match in insertion order, or null when no key matches.
TPDFObject* TPDFDictionaryObject::FindEntry(const std::string& key) const {
    for (const auto& [entryKey, object] : Entries)
        if (sameKey(entryKey, key)) return object.get();
    return nullptr;
}

// The first matching entry keeps its place and its key spelling, and only its object is swapped. A
// key that is not found is appended.
void TPDFDictionaryObject::ReplaceEntry(const std::string& key, std::unique_ptr<TPDFObject> object) {
    for (auto& [entryKey, slot] : Entries) {
        if (sameKey(entryKey, key)) {
            slot.reset(object.release());
            return;
        }
    }
    AddEntry(key, std::move(object));
}

// Every stream starts with Length 0 as its first entry; Write replaces that entry in place, so
// Length stays first.
TPDFStreamObject::TPDFStreamObject() : Dictionary(std::make_unique<TPDFDictionaryObject>()) {
    Dictionary->AddEntry("Length", std::make_unique<TPDFIntegerObject>(0));
}

TPDFStreamObject::TPDFStreamObject(const void* bytes, std::size_t count) : TPDFStreamObject() {
    AppendData(bytes, count);
}

TPDFStreamObject::TPDFStreamObject(std::vector<std::uint8_t>&& bytes) : TPDFStreamObject() {
    Data = std::move(bytes);
}

TPDFStreamObject::~TPDFStreamObject() = default;

// Once spilled, the data lives in the file and the in-memory buffer is empty, so appended bytes
// would have nowhere to go.
void TPDFStreamObject::AppendData(const void* bytes, std::size_t count) {
    if (SpillFile) throw std::logic_error("PDF stream data appended after spilling");
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    Data.insert(Data.end(), first, first + count);
}

// A second call does nothing. Swapping with an empty vector releases the buffer's memory, which
// clear alone would keep as capacity.
void TPDFStreamObject::SpillToTemporaryFile() {
    if (SpillFile) return;
    auto file = std::make_unique<platform::TempFile>();
    if (file->write(Data.data(), Data.size()) != Data.size()) {
        file->finish();  // raises the system's reason
        throw platform::Error("Unable to create " + file->name() + ": the data could not be written");
    }
    SpillLength = static_cast<std::int64_t>(Data.size());
    SpillFile = std::move(file);
    std::vector<std::uint8_t>().swap(Data);
}

std::int64_t TPDFStreamObject::DataLength() const {
    return SpillFile ? SpillLength : static_cast<std::int64_t>(Data.size());
}

// Length is set from the real data size just before the dictionary is written, so bytes appended
// after construction are counted. Streams above INT32_MAX bytes are refused.
void TPDFStreamObject::Write(platform::Stream& out) {
    const std::int64_t length = DataLength();
    Offset = StreamPosition(out);
    if (length > INT32_MAX) throw platform::Error("Cannot write the PDF document: an image stream exceeds 2 GB");
    Dictionary->ReplaceEntry("Length", std::make_unique<TPDFIntegerObject>(static_cast<std::int32_t>(length)));
    Dictionary->Write(out);
    WriteText(out, "\nstream\n");
    if (!SpillFile) {
        WriteBytes(out, Data.data(), Data.size());
    } else {
        // Rewinds to the start before copying, because the spill file is not left at its beginning
        // after it is written.
        if (SpillFile->seek(0, platform::SeekOrigin::Begin) != 0)
            throw platform::Error("Cannot read the temporary file " + SpillFile->name());
        // The buffer is the smaller of the length and one chunk, so a short stream does not
        // allocate a full chunk; a zero length skips the loop.
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::int64_t>(length, kSpillCopyChunk)));
        for (std::int64_t left = length; left > 0;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kSpillCopyChunk));
            if (!SpillFile->readAll(chunk.data(), n))
                throw platform::Error("Cannot read the temporary file " + SpillFile->name() + ": it ended early");
            WriteBytes(out, chunk.data(), n);
            left -= static_cast<std::int64_t>(n);
        }
    }
    WriteText(out, "\nendstream");
}

std::unique_ptr<TPDFObject> TPDFRefObject::Clone() const { return std::make_unique<TPDFRefObject>(TargetNumber, Generation); }
std::unique_ptr<TPDFObject> TPDFIntegerObject::Clone() const { return std::make_unique<TPDFIntegerObject>(Value); }
std::unique_ptr<TPDFObject> TPDFRealObject::Clone() const { return std::make_unique<TPDFRealObject>(Value); }
std::unique_ptr<TPDFObject> TPDFBooleanObject::Clone() const { return std::make_unique<TPDFBooleanObject>(Value); }
std::unique_ptr<TPDFObject> TPDFStringObject::Clone() const { return std::make_unique<TPDFStringObject>(Value); }
std::unique_ptr<TPDFObject> TPDFNameObject::Clone() const { return std::make_unique<TPDFNameObject>(Value); }

std::unique_ptr<TPDFObject> TPDFArrayObject::Clone() const {
    auto copy = std::make_unique<TPDFArrayObject>();
    for (const auto& element : Elements) copy->Add(element->Clone());
    return copy;
}

std::unique_ptr<TPDFObject> TPDFDictionaryObject::Clone() const {
    auto copy = std::make_unique<TPDFDictionaryObject>();
    for (const auto& [key, object] : Entries) copy->AddEntry(key, object->Clone());
    return copy;
}

std::unique_ptr<TPDFObject> TPDFStreamObject::Clone() const { return CloneStream(); }

// Only the bytes and the dictionary are copied. TPDFDictionaryObject::Clone always builds a
// TPDFDictionaryObject, and the static_cast relies on that.
std::unique_ptr<TPDFStreamObject> TPDFStreamObject::CloneStream() const {
    if (SpillFile) throw std::logic_error("PDF stream cloned after spilling");
    auto copy = std::make_unique<TPDFStreamObject>();
    copy->Data = Data;
    copy->Dictionary.reset(static_cast<TPDFDictionaryObject*>(Dictionary->Clone().release()));
    return copy;
}

}  // namespace pagimo::pdf
