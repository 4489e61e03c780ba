// The player's invoke entry with random requests, through the real gate, pre-invoke stage and
// command table, in each player state (idle, with a data source, prepared, playing, paused).
// Every input gets a new player on a reset middleware stand-in, so that a finding reproduces
// from its input alone. An input: the state, then up to eight requests, each a command id
// (mostly one the table or the pre-invoke stage knows) and the bytes that follow it.
#include <binder/Parcel.h>
#include <lqfake/lqfake.h>
#include <yqfuzz/FuzzInput.h>

#include <vector>

#include "CommandQueue.h"
#include "InvokeCommand.h"
#include "LqMediaPlayer.h"
#include "LqMediaPlayerStore.h"
#include "LqMediaSystem.h"
#include "PlayController.h"
#include "PreInvokeSetting.h"

using namespace android;
using ::android::hardware::hidl_string;
using yqfuzz::FuzzInput;
namespace mp10 = ::vendor::hardware::yqlqmediaplayerhal::V1_0;

namespace {

std::vector<int32_t> KnownIds() {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < g_invokeTableSize; ++i) ids.push_back(g_invokeTable[i].id);
    for (const auto& entry : PreInvokeSetting::GetPreInvokeMap()) ids.push_back(entry.first);
    return ids;
}

volatile uint32_t gSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<int32_t> ids = KnownIds();
    static sp<LqMediaPlayerStore> store = [] {
        PlayController::SetSleepForTest([](uint32_t) {});
        CommandQueue::SetDefaultStateWaitMs(0);
        return sp<LqMediaPlayerStore>(new LqMediaPlayerStore);
    }();
    lqfake::Reset();
    LqMediaSystem::ResetForTest();
    lqfake::SetEventDelivery(lqfake::Delivery::InCall);
    const std::string url = "/data/fuzz.mp4";
    lqfake::DescribeFile(url, lqfake::SimpleFile(60000));

    FuzzInput in(data, size);
    const uint32_t state = in.below(5);
    sp<mp10::ILqMediaPlayer> player;
    store->createLqMediaPlayer([&](int32_t, const sp<mp10::ILqMediaPlayer>& p) { player = p; });
    if (player == nullptr) return 0;
    if (state >= 1) (void)player->setDataSourceUrl(url, {});
    if (state >= 2) (void)player->prepare(1);
    if (state >= 3) (void)player->start();
    if (state >= 4) (void)player->pause();

    const int requests = 1 + in.below(8);
    for (int i = 0; i < requests && !in.empty(); ++i) {
        Parcel request;
        const uint32_t pick = in.below(8);
        request.writeInt32(pick == 0 ? static_cast<int32_t>(in.u32()) : ids[in.below(ids.size())]);
        std::vector<uint8_t> rest = in.bytes(in.length(256));
        if (!rest.empty()) request.write(rest.data(), rest.size());
        hidl_string bytes(reinterpret_cast<const char*>(request.data()), request.dataSize());
        (void)player->invoke(bytes, [](int32_t status, const hidl_string& reply) {
            gSink = static_cast<uint32_t>(status) + reply.size();
        });
    }
    (void)player->reset();
    player.clear();
    lqfake::ClearCalls();
    return 0;
}
