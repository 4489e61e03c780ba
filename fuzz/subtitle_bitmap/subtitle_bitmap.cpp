// Bitmap subtitle pictures as the subtitle output hands them over: every field of the picture
// record is arbitrary (size, data length, position, display size, palette), and so are the
// window size, the 3D frame packing and the placement settings. Each input is a short program
// of stores, draws, clears and setting changes on one renderer drawing into a host canvas
// through the media memory and 2-D engine stand-ins. A draw must never hand the engine a
// rectangle outside a surface (the stand-in refuses and records those).
#include <lqfake/devhal.h>
#include <lqfake/lqfake.h>
#include <yqfuzz/FuzzInput.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SubtitleBitmap.h"

using namespace android;
using yqfuzz::FuzzInput;

namespace {

constexpr uint32_t kCanvasWord = 0x30000000u;

uint32_t Coordinate(FuzzInput& in) {
    switch (in.u8() & 3) {
        case 0: return 0xFFFFFFFFu;  // no position
        case 1: return in.u16() & 0x7FF;
        default: return in.u32();
    }
}

uint32_t Dimension(FuzzInput& in) {
    switch (in.u8() & 3) {
        case 0: return in.u8();
        case 1: return in.u16() & 0x3FF;
        case 2: return in.u16();
        default: return in.u32();
    }
}

void CheckEngine() {
    for (const lqfake::Gfx2dOpRecord& op : lqfake::Gfx2dOps()) {
        if (op.state == lqfake::Gfx2dOpState::Rejected) {
            fprintf(stderr, "subtitle_bitmap: rectangle (%d, %d, %u, %u) outside %ux%u\n",
                    op.dstRect.s32X, op.dstRect.s32Y, op.dstRect.u32Width, op.dstRect.u32Height,
                    op.dst.u32Width, op.dst.u32Height);
            abort();
        }
    }
    if (lqfake::Gfx2dLiveJobs() != 0 || lqfake::Gfx2dOpenCount() != 0) {
        fprintf(stderr, "subtitle_bitmap: 2-D engine job or open left behind\n");
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lqfake::Reset();
    FuzzInput in(data, size);
    const int width = 1 + static_cast<int>(in.below(640));
    const int height = 1 + static_cast<int>(in.below(360));
    std::vector<uint8_t> canvas(size_t(width) * height * 4);
    lqfake::RegisterAddress(kCanvasWord, canvas.data(), canvas.size());
    {
        sp<SubtitleBitmap> bitmap = new SubtitleBitmap(0, width, height, size_t(width) * height, kCanvasWord);
        bitmap->SetRawPicSize(1 + static_cast<int>(in.below(1920)), 1 + static_cast<int>(in.below(1080)));
        std::vector<std::vector<uint8_t>> pixels;
        for (int step = 0; step < 8 && !in.empty(); ++step) {
            switch (in.below(6)) {
                case 0:
                case 1: {
                    LQ_SVR_SO_GFX_S gfx{};
                    gfx.s64Pts = static_cast<int64_t>(in.u32());
                    gfx.u32Duration = in.u16();
                    gfx.x = Coordinate(in);
                    gfx.y = Coordinate(in);
                    gfx.w = Dimension(in);
                    gfx.h = Dimension(in);
                    if (in.flag()) {
                        gfx.u32CanvasWidth = Dimension(in);
                        gfx.u32CanvasHeight = Dimension(in);
                    }
                    gfx.s32BitBand = static_cast<int32_t>(in.u8());
                    const size_t entries = in.below(LQ_SVR_SO_PALETTE_NUM + 1);
                    for (size_t i = 0; i < entries; ++i) {
                        const uint32_t v = in.u32();
                        memcpy(gfx.au8Palette[in.u8()], &v, 4);
                    }
                    // The data behind the pointer is exactly the length the record gives.
                    const size_t length = in.length(0xFFFF);
                    std::vector<uint8_t> bytes = in.bytes(length);
                    bytes.resize(length, static_cast<uint8_t>(length));
                    pixels.push_back(std::move(bytes));
                    gfx.u32Len = static_cast<uint32_t>(length);
                    gfx.pu8PixData = in.flag() && length == 0 ? nullptr : pixels.back().data();
                    bitmap->GetBmpData(gfx);
                    break;
                }
                case 2:
                    memset(canvas.data(), 0, canvas.size());
                    bitmap->UpdateWinInfo(width, height);
                    bitmap->RenderGfx();
                    CheckEngine();
                    break;
                case 3:
                    bitmap->ClearSubDataList();
                    break;
                case 4:
                    bitmap->SetSubFramePackType(static_cast<int>(in.below(4)));
                    bitmap->SetAlignment(static_cast<int>(in.below(3)));
                    if (in.flag()) bitmap->SetHorizontal(static_cast<int>(in.below(101)));
                    bitmap->SetVertical(static_cast<int>(in.u16() & 0x7FF) - 0x100);
                    break;
                default: {
                    VideoRectInfo rect{};
                    rect.width = static_cast<int32_t>(in.u16());
                    rect.height = static_cast<int32_t>(in.u16());
                    rect.srcWidth = static_cast<int32_t>(in.u16());
                    rect.srcHeight = static_cast<int32_t>(in.u16());
                    bitmap->SetVideoRectInfo(rect);
                    break;
                }
            }
        }
        // A last draw of whatever is stored.
        bitmap->UpdateWinInfo(width, height);
        bitmap->RenderGfx();
        CheckEngine();
    }
    if (lqfake::MemCount().live != 0) {
        fprintf(stderr, "subtitle_bitmap: media memory left behind\n");
        abort();
    }
    return 0;
}
