// Test build of the IPTV feature plug-in.
#include "TestIptvFeature.h"

namespace {
std::atomic<int32_t> g_live{0};
}

extern "C" __attribute__((visibility("default"))) android::LqPlayerIptvAdp* CreateIptvFeature(
    android::LqMediaPlayer* player, int32_t index, android::CommandQueue* queue) {
    auto* feature = new iptvtest::TestIptvFeature(player, index, queue);
    // This strong reference belongs to the caller and is the one DesdroyIptvFeature drops.
    feature->incStrong(feature);
    ++g_live;
    return feature;
}

#ifndef IPTV_TEST_WITHOUT_DESTROY
// Left out when IPTV_TEST_WITHOUT_DESTROY is defined, which gives a library lacking this symbol.
extern "C" __attribute__((visibility("default"))) void DesdroyIptvFeature(android::LqPlayerIptvAdp* feature) {
    // Returning before the decrement keeps g_live matched to real features.
    if (feature == nullptr) return;
    --g_live;
    feature->decStrong(feature);
}
#endif

extern "C" __attribute__((visibility("default"))) int32_t IptvTestLiveFeatures() { return g_live.load(); }
