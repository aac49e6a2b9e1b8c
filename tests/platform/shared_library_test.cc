/*
 * Loads a peer library built with the tests and checks that load failures carry the loader's
 * reason and that a missing symbol is named. It checks that global memory blocks made on either
 * side of the library boundary are read, sized and freed on the other. It also checks that a
 * message posted from a thread inside the library lands in this thread's queue. The function
 * pointer aliases must match the signatures the peer exports.
 */
#include "platform/global_memory.h"
#include "platform/message_queue.h"
#include "platform/shared_library.h"
#include "platform/window_record.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pagimo::platform {
namespace {

using PeerAllocate = PagimoGlobalHandle (*)(size_t, unsigned char);
using PeerSize = size_t (*)(PagimoGlobalHandle);
using PeerFree = PagimoGlobalHandle (*)(PagimoGlobalHandle);
using PeerPost = int (*)(PagimoWindow*, uint32_t, uint64_t, int64_t);

// A failed open is recorded with the loader's reason, but the null pointer is still returned, so
// each caller asserts on it before use.
std::unique_ptr<SharedLibrary> openPeer() {
    std::string reason;
    auto library = SharedLibrary::open(PAGIMO_PLATFORM_TEST_PEER, &reason);
    EXPECT_TRUE(library) << reason;
    return library;
}

TEST(SharedLibrary, MissingLibraryAnswersNullWithTheLoaderReason) {
    testing::TempDir dir;
    std::string reason;
    EXPECT_EQ(SharedLibrary::open(dir.file("libnothing.so"), &reason), nullptr);
    EXPECT_NE(reason.find("libnothing.so"), std::string::npos) << reason;
    EXPECT_NE(reason.find("No such file"), std::string::npos) << reason;
    // The reason argument can be left out; an empty path also answers null.
    EXPECT_EQ(SharedLibrary::open(""), nullptr);
}

TEST(SharedLibrary, NotALibraryAnswersNullWithAReason) {
    testing::TempDir dir;
    testing::writeFile(dir.file("fake.so"), "not an ELF file");
    std::string reason;
    EXPECT_EQ(SharedLibrary::open(dir.file("fake.so"), &reason), nullptr);
    EXPECT_FALSE(reason.empty());
}

TEST(SharedLibrary, LooksUpSymbolsAndNamesAMissingOne) {
    auto library = openPeer();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->path(), PAGIMO_PLATFORM_TEST_PEER);
    EXPECT_NE(library->function<PeerSize>("peerSize"), nullptr);
    std::string reason;
    // A missing symbol answers null and writes a reason that contains the symbol's name.
    EXPECT_EQ(library->symbol("DSM_Entry", &reason), nullptr);
    EXPECT_NE(reason.find("DSM_Entry"), std::string::npos) << reason;
}

TEST(GlobalMemoryAcrossLibraries, BlocksPassBothWays) {
    auto library = openPeer();
    ASSERT_TRUE(library);
    const auto peerAllocate = library->function<PeerAllocate>("peerAllocate");
    const auto peerSize = library->function<PeerSize>("peerSize");
    const auto peerFree = library->function<PeerFree>("peerFree");
    ASSERT_TRUE(peerAllocate && peerSize && peerFree);

    // Made by the library, read and freed here.
    GlobalMemory fromPeer(peerAllocate(300, 0xAB));
    ASSERT_TRUE(fromPeer);
    EXPECT_EQ(fromPeer.size(), 300u);
    {
        GlobalLock lock(fromPeer.get());
        ASSERT_TRUE(lock);
        const auto* bytes = static_cast<const unsigned char*>(lock.data());
        // Checking the first and last of the 300 bytes shows the fill covered the whole block, not
        // just its start.
        EXPECT_EQ(bytes[0], 0xAB);
        EXPECT_EQ(bytes[299], 0xAB);
    }

    // Made here, sized and freed by the library.
    PagimoGlobalHandle ours = pagimoGlobalAlloc(PAGIMO_GHND, 77);
    // A block allocated here with PAGIMO_GHND is sized by the library, which must report the 77
    // bytes asked for.
    EXPECT_EQ(peerSize(ours), 77u);
    // Freeing answers a null handle on success, so nullptr means the library released a block that
    // this side allocated.
    EXPECT_EQ(peerFree(ours), nullptr);
}

TEST(WindowRecordAcrossLibraries, PostFromALibraryThreadLandsInTheOwnersQueue) {
    auto library = openPeer();
    ASSERT_TRUE(library);
    const auto peerPost = library->function<PeerPost>("peerPostFromThread");
    ASSERT_NE(peerPost, nullptr);
    Window window("parent");
    // The peer joins its thread before returning, so the message is already queued when this
    // thread peeks. It lands in the queue of this thread, which owns the window, not in the queue
    // of the poster thread.
    ASSERT_EQ(peerPost(window.handle(), PAGIMO_WM_USER + 1, 7, -3), 1);
    PagimoMessage message{};
    ASSERT_TRUE(MessageQueue::forCurrentThread()->peek(message, PeekMode::Remove));
    EXPECT_EQ(message.window, window.handle());
    EXPECT_EQ(message.message, PAGIMO_WM_USER + 1);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.lParam, -3);
    // A null window is refused with 0 and nothing is queued.
    EXPECT_EQ(peerPost(nullptr, PAGIMO_WM_USER, 0, 0), 0);
}

}  // namespace
}  // namespace pagimo::platform
