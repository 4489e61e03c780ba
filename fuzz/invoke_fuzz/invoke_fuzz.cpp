// The player's invoke entry with random requests, through the real gate, pre-invoke stage and
// command table, in each player state (idle, with a data source, prepared, playing, paused).
// Every input gets a new player on a reset middleware stand-in, so that a finding reproduces
// from its input alone. An input: a head word (the state is head % 5; when (head / 5) is odd the
// middleware's metadata record, command 6, comes from the input: a malformed flag, an item
// count below 9 and per item a key choice, a value type and the value text), then up to eight
// requests, each a command id (mostly one the table or the pre-invoke stage knows) and the bytes
// that follow it.
#include <binder/Parcel.h>
#include <lqfake/lqfake.h>
#include <yqfuzz/FuzzInput.h>

#include <cstdlib>
#include <cstring>
#include <string>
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

// One metadata item as the input gives it: a null key, a key the file-information reply looks
// for, or any text.
struct Item {
    bool nullKey = false;
    std::string key;
    uint32_t type = LQ_SVR_PLAYERKVP_STRING;
    std::string value;
};

const char* const kKeys[] = {"album", "title", "artist", "genre", "year", "date"};

std::vector<Item> ReadItems(FuzzInput& in) {
    std::vector<Item> items(in.below(9));
    const uint32_t types[] = {LQ_SVR_PLAYERKVP_STRING, LQ_SVR_PLAYERKVP_INT32, LQ_SVR_PLAYERKVP_INT64,
                              LQ_SVR_PLAYERKVP_STRING};
    for (Item& item : items) {
        const uint32_t pick = in.below(8);
        if (pick < 6) {
            item.key = kKeys[pick];
        } else if (pick == 6) {
            item.key = in.str(32);
        } else {
            item.nullKey = true;
        }
        item.type = types[in.below(4)];
        item.value = in.str(256);
    }
    return items;
}

// Hands out the items as the middleware does: a malloc'd item array and one malloc'd buffer
// holding every key and text, both released by the caller with free.
int32_t FillMetadata(const std::vector<Item>& items, bool malformed, void* arg) {
    auto* record = static_cast<LQ_SVR_PLAYER_METADATA_S*>(arg);
    size_t bytes = 1;
    for (const Item& item : items) bytes += item.key.size() + 1 + item.value.size() + 1;
    char* buffer = static_cast<char*>(malloc(bytes));
    auto* kvp = static_cast<LQ_SVR_PLAYERKVP_S*>(calloc(items.size() + 1, sizeof(LQ_SVR_PLAYERKVP_S)));
    if (buffer == nullptr || kvp == nullptr) {
        free(buffer);
        free(kvp);
        return -1;
    }
    char* at = buffer;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        memcpy(at, item.key.data(), item.key.size());
        at[item.key.size()] = '\0';
        kvp[i].pszKey = item.nullKey ? nullptr : at;
        at += item.key.size() + 1;
        kvp[i].eValueType = item.type;
        if (item.type == LQ_SVR_PLAYERKVP_STRING) {
            memcpy(at, item.value.data(), item.value.size());
            at[item.value.size()] = '\0';
            kvp[i].unValue.pszValue = at;
            kvp[i].u32ValueLen = static_cast<uint32_t>(item.value.size());
            at += item.value.size() + 1;
        } else {
            int64_t v = 0;
            memcpy(&v, item.value.data(), item.value.size() < sizeof(v) ? item.value.size() : sizeof(v));
            kvp[i].unValue.s64Value = v;
        }
    }
    record->pstKvp = kvp;
    record->u32KvpUsedNum = malformed ? 0xFFFFFFFFu : static_cast<uint32_t>(items.size());
    record->u32KvpNum = static_cast<uint32_t>(items.size());
    record->pvBuffer = buffer;
    return 0;
}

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
    const uint32_t head = in.u32();
    const uint32_t state = head % 5;
    if ((head / 5) & 1) {
        const bool malformed = in.flag();
        std::vector<Item> items = ReadItems(in);
        lqfake::OnInvoke(LQ_FORMAT_INVOKE_GET_METADATA, [items, malformed](uint32_t, void* arg) {
            return FillMetadata(items, malformed, arg);
        });
    }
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
