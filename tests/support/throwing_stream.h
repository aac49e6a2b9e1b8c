#pragma once
// Test-only: a stream whose every write throws, as a memory stream out of memory does.

#include <new>

#include "platform/stream.h"

namespace pagimo::testing {

class ThrowingStream final : public platform::Stream {
public:
    std::size_t write(const void*, std::size_t) override { throw std::bad_alloc(); }
    std::size_t read(void*, std::size_t) override { return 0; }
    std::int64_t seek(std::int64_t, platform::SeekOrigin) override { return -1; }
    std::int64_t size() override { return 0; }
};

}  // namespace pagimo::testing
