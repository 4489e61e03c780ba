// Runs a client's sequence of overlay calls (present, position, crop, transform, close, with
// the layer ids and fields the bytes give) against the graphics HAL object, then closes every
// layer: every imported buffer must have been freed exactly once.
#include <cutils/native_handle.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "Yqgraphics.h"
#include "lqfake/calls.h"
#include "overlayfake.h"
#include "yqgfx/mapper.h"

using ::android::sp;
using ::android::hardware::hidl_handle;
using ::vendor::veltrix::hardware::yqgraphics::V1_0::YqLayer;
using ::vendor::veltrix::hardware::yqgraphics::V1_0::implementation::Yqgraphics;

namespace {
constexpr int kLayers = 4;

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // Big-endian, with zeros past the end, so a cut-off call still runs: 01 02 03 04 gives
    // 0x01020304, a lone 01 gives 0x01000000.
    int32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return static_cast<int32_t>(v);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        yqgfx::UseMapperStandIn();
        return true;
    }();
    (void)once;
    lqfake::Reset();
    yqgfx::ResetMapper();
    sp<Yqgraphics> gfx = new Yqgraphics;
    Reader in{data, size};
    // hidl_handle only borrows this handle, so it must outlive the presents and is deleted last.
    native_handle_t* raw = native_handle_create(0, 1);
    raw->data[0] = 7;
    while (in.n > 0) {
        uint8_t op = in.byte();
        int32_t id = in.byte() % kLayers;
        // The low three bits pick the call, leaving bits 4 to 7 as present's switches: 0x21 is
        // case 1 with a failing prepare.
        switch (op % 8) {
            case 0:
            case 1: {
                YqLayer layer{};
                layer.layerAttr = in.word();
                layer.layerId = id;
                layer.buffer = hidl_handle((op & 0x10) ? nullptr : raw);
                if (op & 0x20) lqfake::Fail("OverlayAdapter::PrepareOverlayLayer", 1, 1);
                if (op & 0x40) yqgfx::FailImports(2);
                if (op & 0x80) overlayfake::FailConstruction();
                int calls = 0;
                gfx->PresentOverlay(layer, op & 1, [&](uint32_t, const hidl_handle&) { ++calls; });
                // The callback must run exactly once, even when a fault was injected.
                if (calls != 1) abort();
                // A fault the present never reached would otherwise hit a later call.
                overlayfake::FailConstruction(0);
                yqgfx::FailImports(0, 0);
                lqfake::ClearFaults();
                break;
            }
            case 2: gfx->SetOverlayPosition(id, in.word(), in.word(), in.word(), in.word()); break;
            case 3: gfx->SetOverlayCrop(id, in.word(), in.word(), in.word(), in.word()); break;
            case 4:
            case 5: gfx->SetOverlayTransform(id, static_cast<uint32_t>(in.word())); break;
            case 6: gfx->CloseOverlay(id); break;
            default: overlayfake::SetReleaseFences(op & 1); break;
        }
    }
    // Ids are taken modulo kLayers, so this loop reaches every layer used; the counts below are
    // only meaningful after it.
    for (int id = 0; id < kLayers; ++id) gfx->CloseOverlay(id);
    yqgfx::MapperCounts c = yqgfx::GetMapperCounts();
    if (c.live != 0 || c.badFrees != 0 || c.imports != c.frees) abort();
    if (overlayfake::FencesOpen() != 0) abort();
    native_handle_delete(raw);
    return 0;
}
