// The "ashmem" allocator service and mapMemory: regions handed out across binder domains, the
// same pages seen from two domains, and the failure seams.
#include <android/hidl/allocator/1.0/IAllocator.h>
#include <android/hidl/memory/1.0/IMemory.h>
#include <cutils/ashmem.h>
#include <gtest/gtest.h>
#include <hidl/HidlBinderSupport.h>
#include <hidlmemory/mapping.h>
#include <hwbinder/BinderDomain.h>
#include <hwbinder/Parcel.h>
#include <yqmemory/ashmem_service.h>
#include <yqmemory/memory.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ::android::OK;
using ::android::sp;
using ::android::status_t;
using ::android::hardware::BHwBinder;
using ::android::hardware::BinderDomain;
using ::android::hardware::hidl_memory;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::mapMemory;
using ::android::hardware::Parcel;
using ::android::hidl::allocator::V1_0::IAllocator;
using ::android::hidl::memory::V1_0::IMemory;
namespace seams = ::yqmemory::testing;

namespace {

// The counters and switches are process-wide, so SetUp clears what an earlier test left behind.
// The live-mapping count has no reset, so tests that check it depend on earlier ones having
// dropped their mappings. Each test starts the allocator itself if it needs one; the stop in
// TearDown does nothing when none is running.
class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        seams::resetAllocations();
        seams::resetMappings();
        yqmemory::setMapBelow4GiB(false);
        client = BinderDomain::create("client");
    }
    void TearDown() override { yqmemory::stopAshmemAllocator(); }

    // Allocates through the service as the client domain does; copies the memory out of the
    // reply.
    bool allocate(const sp<IAllocator>& allocator, uint64_t size, hidl_memory* out) {
        bool success = false;
        auto ret = allocator->allocate(size, [&](bool ok, const hidl_memory& mem) {
            success = ok;
            *out = mem;
        });
        // Two things can go wrong separately: the call may not reach a living service, or the
        // service may answer false.
        return ret.isOk() && success;
    }

    // Looks the service up as the client domain, so the allocator, which lives in a domain of its
    // own, is reached as a remote object. Gives null while no allocator is registered.
    sp<IAllocator> getAllocator() {
        BinderDomain::Scope scope(client);
        return IAllocator::getService("ashmem");
    }

    sp<BinderDomain> client;
};

// A peer in another domain that maps the memory it receives, reports the first word it reads
// and the descriptor it got, and writes its own word after it.
class MemoryPeer : public BHwBinder {
public:
    // Atomic because the peer's call sets it and the test body reads it. It stays -1 if the call
    // fails before the descriptor arrives.
    std::atomic<int> fdSeen{-1};

protected:
    status_t onTransact(uint32_t, const Parcel& data, Parcel* reply, uint32_t,
                        TransactCallback cb) override {
        size_t handle = 0;
        const void* buf = nullptr;
        status_t err = data.readBuffer(sizeof(hidl_memory), &handle, &buf);
        if (err != OK) return err;
        const hidl_memory& mem = *static_cast<const hidl_memory*>(buf);
        // The buffer holds only the hidl_memory structure itself; its handle and name are embedded
        // objects. This step must succeed before mem.handle() can be used.
        err = ::android::hardware::readEmbeddedFromParcel(mem, data, handle, 0);
        if (err != OK) return err;
        // Only the number is kept, not a duplicate, so the test can later check whether that
        // descriptor has been closed.
        fdSeen = mem.handle()->data[0];
        sp<IMemory> mapped = mapMemory(mem);
        if (mapped == nullptr) return ::android::NO_MEMORY;
        auto* words = static_cast<uint32_t*>(static_cast<void*>(mapped->getPointer()));
        mapped->update();
        reply->writeUint32(words[0]);
        // The second word is used so that the caller's first word stays intact and each direction
        // can be checked on its own.
        words[1] = 0xB0B0B0B0u;
        mapped->commit();
        mapped.clear();  // unmapped before the reply lets the caller go on
        cb(*reply);
        return OK;
    }
};

// Follows one region through three parties: the allocator makes it, the client maps it and writes
// a word, and a peer maps its own copy of the descriptor, reads that word and writes another.
// Seeing both words on both sides shows that the pages are shared and not copied.
TEST_F(MemoryTest, RegionIsSharedBetweenTwoDomains) {
    yqmemory::startAshmemAllocator();
    sp<IAllocator> allocator = getAllocator();
    ASSERT_NE(allocator, nullptr);
    EXPECT_TRUE(allocator->isRemote());

    hidl_memory mem;
    ASSERT_TRUE(allocate(allocator, 8192, &mem));
    EXPECT_EQ(mem.name(), "ashmem");
    EXPECT_EQ(mem.size(), 8192u);
    ASSERT_NE(mem.handle(), nullptr);
    ASSERT_EQ(mem.handle()->numFds, 1);
    EXPECT_EQ(seams::allocationsMade(), 1);

    sp<IMemory> mine = mapMemory(mem);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(static_cast<uint64_t>(mine->getSize()), 8192u);
    auto* words = static_cast<uint32_t*>(static_cast<void*>(mine->getPointer()));
    ASSERT_NE(words, nullptr);
    // Must be in place before the transaction, since the peer reports whatever it finds in this
    // word.
    words[0] = 0xA1A1A1A1u;
    EXPECT_EQ(seams::liveMappings(), 1);

    // Hand the memory to a peer in a third domain: the descriptor is duplicated for it.
    sp<BinderDomain> peerDomain = BinderDomain::create("peer");
    sp<MemoryPeer> peer = new MemoryPeer;
    sp<IBinder> remote = client->importObject(peer, peerDomain);
    Parcel data;
    size_t parent = 0;
    ASSERT_EQ(data.writeBuffer(&mem, sizeof mem, &parent), OK);
    // Written against the parent buffer from the line above, in the same order in which the peer
    // reads them back.
    ASSERT_EQ(::android::hardware::writeEmbeddedToParcel(mem, &data, parent, 0), OK);
    uint32_t seen = 0;
    Parcel reply;
    // The peer ignores the transaction code, so 1 is arbitrary. The reply is read inside the
    // callback.
    status_t st = remote->transact(1, data, &reply, 0, [&](Parcel& r) { seen = r.readUint32(); });
    ASSERT_EQ(st, OK);
    // The reply comes before the peer's call has unwound (its request parcel still holds the
    // descriptor); let it finish.
    BinderDomain::flushAll();
    EXPECT_EQ(seen, 0xA1A1A1A1u);
    EXPECT_EQ(words[1], 0xB0B0B0B0u);
    // The domains share one process here, so two descriptors open at the same time must have
    // different numbers. That is also why fcntl can probe the peer's number from this side: -1
    // means it is no longer open.
    EXPECT_NE(peer->fdSeen.load(), mem.handle()->data[0]);
    EXPECT_EQ(fcntl(peer->fdSeen.load(), F_GETFD), -1) << "the peer's copy closes with its parcel";

    // The peer's mapping went with its call; ours goes with the last reference.
    EXPECT_EQ(seams::mappingsMade(), 2);
    // Two mappings were made, the client's and the peer's; the peer cleared its own before
    // replying, which leaves one.
    EXPECT_EQ(seams::liveMappings(), 1);
    mine.clear();
    EXPECT_EQ(seams::liveMappings(), 0);
}

// The lowest free descriptor number: it moves when descriptors leak.
int lowestFreeFd() {
    // dup returns the lowest unused number, and closing it at once leaves the table as it was.
    // Descriptor 0 has to be open for this to work.
    int fd = dup(0);
    close(fd);
    return fd;
}

TEST_F(MemoryTest, BatchAllocationGivesDistinctRegionsAndLeaksNoDescriptor) {
    yqmemory::startAshmemAllocator();
    sp<IAllocator> allocator = getAllocator();
    ASSERT_NE(allocator, nullptr);
    // Measured after the service is started and found, so descriptors opened by that setup do not
    // look like a leak.
    const int freeBefore = lowestFreeFd();
    {
        // The inner scope ends the life of the memories and mappings before descriptors are
        // measured again.
        std::vector<hidl_memory> batch;
        bool success = false;
        ASSERT_TRUE(allocator
                            ->batchAllocate(4096, 3,
                                            [&](bool ok, const hidl_vec<hidl_memory>& mems) {
                                                success = ok;
                                                for (const auto& m : mems) batch.push_back(m);
                                            })
                            .isOk());
        ASSERT_TRUE(success);
        ASSERT_EQ(batch.size(), 3u);
        EXPECT_EQ(seams::allocationsMade(), 3);
        // Holding the references keeps all three mappings alive together until the contents have
        // been compared.
        std::vector<sp<IMemory>> maps;
        for (size_t i = 0; i < batch.size(); ++i) {
            maps.push_back(mapMemory(batch[i]));
            ASSERT_NE(maps.back(), nullptr);
            *static_cast<uint8_t*>(static_cast<void*>(maps.back()->getPointer())) = uint8_t(i + 1);
        }
        // A separate pass, run after all the writes of 1, 2 and 3. If two regions shared pages,
        // the later write would have replaced the earlier value and the comparison would fail.
        for (size_t i = 0; i < maps.size(); ++i) {
            EXPECT_EQ(*static_cast<uint8_t*>(static_cast<void*>(maps[i]->getPointer())), i + 1);
        }
    }
    // Lets pending binder work finish first, since a parcel not yet released could still hold
    // descriptors.
    BinderDomain::flushAll();
    EXPECT_EQ(lowestFreeFd(), freeBefore);
}

// Covers the life cycle of the service: no lookup result before the start or after the stop, a
// proxy that fails once its service is gone, and a working service after a restart.
TEST_F(MemoryTest, AllocatorAbsentUntilStartedAndAfterStopped) {
    EXPECT_EQ(getAllocator(), nullptr);

    yqmemory::startAshmemAllocator();
    sp<IAllocator> held = getAllocator();
    ASSERT_NE(held, nullptr);

    yqmemory::stopAshmemAllocator();
    EXPECT_EQ(getAllocator(), nullptr);
    hidl_memory mem;
    bool called = false;
    auto ret = held->allocate(4096, [&](bool, const hidl_memory&) { called = true; });
    // A dead service shows up as a failed call with the callback left unrun, unlike a refused
    // allocation, where the call succeeds and the callback receives false.
    EXPECT_FALSE(ret.isOk());
    EXPECT_FALSE(called);

    // A restarted allocator serves again.
    yqmemory::startAshmemAllocator();
    // A fresh lookup is needed because the held proxy still refers to the killed domain.
    sp<IAllocator> again = getAllocator();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(allocate(again, 4096, &mem));
}

TEST_F(MemoryTest, FailedAllocationsAnswerFalseWithEmptyMemory) {
    yqmemory::startAshmemAllocator();
    sp<IAllocator> allocator = getAllocator();
    ASSERT_NE(allocator, nullptr);

    // Two failures cover the next two calls: allocate takes the first and the whole batch of two
    // takes the second. The allocation at the end of the test then succeeds and is the only one
    // counted.
    seams::failNextAllocations(2);
    hidl_memory mem;
    // Starts as true, and count below as 99, so the checks pass only if the callback has really
    // overwritten them.
    bool success = true;
    ASSERT_TRUE(allocator
                        ->allocate(4096,
                                   [&](bool ok, const hidl_memory& m) {
                                       success = ok;
                                       mem = m;
                                   })
                        .isOk());
    EXPECT_FALSE(success);
    EXPECT_EQ(mem.handle(), nullptr);
    EXPECT_EQ(mem.size(), 0u);

    size_t count = 99;
    ASSERT_TRUE(allocator
                        ->batchAllocate(4096, 2,
                                        [&](bool ok, const hidl_vec<hidl_memory>& mems) {
                                            success = ok;
                                            count = mems.size();
                                        })
                        .isOk());
    EXPECT_FALSE(success);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(seams::allocationsMade(), 0);

    EXPECT_TRUE(allocate(allocator, 4096, &mem));
    EXPECT_EQ(seams::allocationsMade(), 1);
}

// Memory that cannot be mapped gives null and leaves nothing mapped.
TEST_F(MemoryTest, UnmappableMemoryGivesNull) {
    int fd = ashmem_create_region("test", 4096);
    ASSERT_GE(fd, 0);
    // The memories below only borrow these handles, and several cases share withFd. The test
    // therefore closes and deletes them itself, once, at the end.
    native_handle_t* withFd = native_handle_create(1, 0);
    withFd->data[0] = fd;
    // Has room for one integer and no descriptor, so numFds is 0 although the handle is not null.
    // With nothing to close, deleting it is enough.
    native_handle_t* noFd = native_handle_create(0, 1);
    struct Case {
        const char* what;
        hidl_memory mem;
    } cases[] = {
            {"unknown allocator", hidl_memory("gralloc", withFd, 4096)},
            {"no handle", hidl_memory("ashmem", nullptr, 4096)},
            {"handle without descriptor", hidl_memory("ashmem", noFd, 4096)},
            {"zero size", hidl_memory("ashmem", withFd, 0)},
            {"larger than the region", hidl_memory("ashmem", withFd, 8192)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapMemory(c.mem), nullptr) << c.what;
    }
    // Each case is turned away before mmap is reached, so neither counter moves.
    EXPECT_EQ(seams::mappingsMade(), 0);
    EXPECT_EQ(seams::liveMappings(), 0);

    hidl_memory good("ashmem", withFd, 4096);
    seams::failNextMappings(1);
    EXPECT_EQ(mapMemory(good), nullptr);
    // The single scripted failure is spent, so the same memory now maps. The temporary reference
    // dies with this statement and unmaps it, which is why only the hidden mapping is live further
    // down.
    EXPECT_NE(mapMemory(good), nullptr);

    // The mapping itself succeeds and reports its size; only the pointer is withheld, so a caller
    // has to check getPointer separately from the null result.
    seams::nullPointerForNextMappings(1);
    sp<IMemory> hidden = mapMemory(good);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(static_cast<void*>(hidden->getPointer()), nullptr);
    EXPECT_EQ(static_cast<uint64_t>(hidden->getSize()), 4096u);
    EXPECT_EQ(seams::liveMappings(), 1);

    // A mapping stays valid after its descriptor is closed, so the hidden one can outlive this and
    // is unmapped when its reference goes out of scope.
    native_handle_close(withFd);
    native_handle_delete(withFd);
    native_handle_delete(noFd);
}

TEST_F(MemoryTest, LowMappingsFitThirtyTwoBitWords) {
    int fd = ashmem_create_region("low", 1 << 20);
    ASSERT_GE(fd, 0);
    native_handle_t* h = native_handle_create(1, 0);
    h->data[0] = fd;
    yqmemory::setMapBelow4GiB(true);
    // All eight 1 MiB mappings of the same region stay alive together, so each needs an address
    // range of its own below 4 GiB instead of reusing the one just freed.
    std::vector<sp<IMemory>> maps;
    for (int i = 0; i < 8; ++i) {
        maps.push_back(mapMemory(hidl_memory("ashmem", h, 1 << 20)));
        ASSERT_NE(maps.back(), nullptr);
        void* p = maps.back()->getPointer();
        EXPECT_TRUE(yqmemory::fitsIn32Bits(p, 1 << 20)) << p;
    }
    maps.clear();
    native_handle_close(h);
    native_handle_delete(h);
}

// Checks the boundary from both sides. A start of 0xFFFFF000 with length 0x1000 ends exactly at 4
// GiB and fits, while one byte more does not; the last address, 0xFFFFFFFF, has room for a single
// byte.
TEST(FitsIn32Bits, EdgesOfTheLowFourGiB) {
    struct Case {
        uint64_t start;
        size_t length;
        bool fits;
    } cases[] = {
            {0x1000, 0x1000, true},
            {0xFFFFF000u, 0x1000, true},
            {0xFFFFF000u, 0x1001, false},
            {0xFFFFFFFFu, 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(yqmemory::fitsIn32Bits(reinterpret_cast<void*>(uintptr_t(c.start)), c.length),
                  c.fits)
                << std::hex << c.start << "+" << c.length;
    }
    // With 32-bit pointers the cast would turn 4 GiB into address 0, which does fit, so the check
    // makes sense only for wider pointers.
    if (sizeof(void*) > 4) {
        EXPECT_FALSE(yqmemory::fitsIn32Bits(
                reinterpret_cast<void*>(static_cast<uintptr_t>(uint64_t{1} << 32)), 1));
    }
}

}  // namespace
