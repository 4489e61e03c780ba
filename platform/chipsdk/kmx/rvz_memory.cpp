// QV_RVZ_*: media memory. Made-up 32-bit physical addresses stand for host buffers, so tests
// can read and write what the SDK's engines see.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lqfake/standin.h"
#include "qv_rvz.h"
#include "qvfake_gfx.h"

namespace {
// Gives host buffers invented physical addresses, so code that passes 32-bit addresses around can
// be tested. QV_RVZ_New and RvzAlloc share allocate, which files a block under its address;
// QV_RVZ_Map and RvzHost turn an address back into a pointer to the same bytes. Such pointers last
// until the block is deleted or the state is reset.
constexpr uint32_t kBase = 0x30000000u;
constexpr uint32_t kPage = 0x1000u;

struct Block {
    std::vector<uint8_t> bytes;
    std::string name;
};
std::mutex gLock;
// Only moves up between resets, so a deleted block's address is not handed out again and stays
// unknown.
uint32_t gNext = kBase;
std::map<uint32_t, Block> gBlocks;      // physical address -> block
std::map<void*, uint32_t> gMappings;    // virtual address -> physical address
const bool gRegistered = [] {
    lqfake::detail::RegisterReset(60, [] {
        std::lock_guard<std::mutex> g(gLock);
        gNext = kBase;
        gBlocks.clear();
        gMappings.clear();
    });
    return true;
}();

uint32_t allocate(size_t size, const char* name) {
    // 0 is the failure answer; it cannot be a real address, since those start at kBase.
    if (size == 0 || size > 0x10000000u) return 0;
    std::lock_guard<std::mutex> g(gLock);
    // Rounds up to whole pages and adds one as a gap: 5000 bytes become 8192 + 4096 = 0x3000, so
    // after a block at 0x30000000 the next starts at 0x30003000. Addresses in the gap belong to no
    // block.
    uint64_t span = (static_cast<uint64_t>(size) + kPage - 1) / kPage * kPage + kPage;
    if (static_cast<uint64_t>(gNext) + span > 0xF0000000u) return 0;
    uint32_t phys = gNext;
    gNext += static_cast<uint32_t>(span);
    Block& b = gBlocks[phys];
    // Holds the requested size, not the rounded one, so RvzHost refuses ranges that run into the
    // padding.
    b.bytes.assign(size, 0);
    b.name = name ? name : "";
    return phys;
}

using lqfake::detail::Enter;
using lqfake::detail::MakeCall;
}  // namespace

extern "C" uint32_t QV_RVZ_New(uint32_t u32Size, uint32_t u32Align, const char* pZone,
                               const char* pName) {
    auto call = MakeCall("QV_RVZ_New", 0, {u32Size, u32Align});
    if (pName) call.text = pName;
    // The result is taken as the address itself: -1 would arrive as 0xFFFFFFFF, not as the failure
    // answer 0.
    if (auto r = Enter(std::move(call))) return static_cast<uint32_t>(*r);
    (void)pZone;
    return allocate(u32Size, pName);
}

extern "C" int32_t QV_RVZ_Delete(uint32_t u32PhyAddr) {
    if (auto r = Enter(MakeCall("QV_RVZ_Delete", 0, {u32PhyAddr}))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    auto it = gBlocks.find(u32PhyAddr);
    if (it == gBlocks.end()) return -1;
    // Drops mappings along with the block, since their pointers lead into the buffer about to be
    // freed.
    for (auto m = gMappings.begin(); m != gMappings.end();) {
        if (m->second == u32PhyAddr) m = gMappings.erase(m);
        else ++m;
    }
    gBlocks.erase(it);
    return 0;
}

extern "C" void* QV_RVZ_Map(uint32_t u32PhyAddr) {
    // Any result from Enter, even 0, makes the mapping fail.
    if (Enter(MakeCall("QV_RVZ_Map", 0, {u32PhyAddr}))) return nullptr;
    std::lock_guard<std::mutex> g(gLock);
    auto it = gBlocks.find(u32PhyAddr);
    if (it == gBlocks.end()) return nullptr;
    void* vir = it->second.bytes.data();
    // Mapping a block again gives the same pointer and a single entry, so one unmap ends both and
    // a second answers -1.
    gMappings[vir] = u32PhyAddr;
    return vir;
}

extern "C" int32_t QV_RVZ_Unmap(void* pVirAddr) {
    if (auto r = Enter(MakeCall("QV_RVZ_Unmap", 0, {}, nullptr, 0, pVirAddr))) return *r;
    std::lock_guard<std::mutex> g(gLock);
    return gMappings.erase(pVirAddr) ? 0 : -1;
}

uint32_t qvfake::RvzAlloc(size_t size) { return allocate(size, "test"); }

uint8_t* qvfake::RvzHost(uint32_t phys, size_t size) {
    std::lock_guard<std::mutex> g(gLock);
    // Finds the first block above the address; the one before it is the only candidate. For
    // 0x30000010 with blocks at 0x30000000 and 0x30003000, stepping back gives the first, at
    // offset 0x10.
    auto it = gBlocks.upper_bound(phys);
    if (it == gBlocks.begin()) return nullptr;
    --it;
    uint64_t offset = static_cast<uint64_t>(phys) - it->first;
    // The end is exclusive: in a block of 5000 bytes, offset 4996 with size 4 fits and with size 5
    // gives null.
    if (offset + size > it->second.bytes.size()) return nullptr;
    return it->second.bytes.data() + offset;
}

size_t qvfake::RvzLiveBlocks() {
    std::lock_guard<std::mutex> g(gLock);
    return gBlocks.size();
}

size_t qvfake::RvzLiveMappings() {
    std::lock_guard<std::mutex> g(gLock);
    return gMappings.size();
}
