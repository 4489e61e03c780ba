// Subtitle text and ASS items through the subtitle output's draw callback, rendered into a
// stand-in producer's buffers: the first bytes pick the item type and the manager's settings
// (all set again for every input, so that a finding reproduces from its input alone), the rest
// is the item's text. Now and then a clear follows the draw.
#include <lqfake/lqfake.h>
#include <lqfake/subout.h>
#include <yqfuzz/FuzzInput.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/testing.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LqSubtitleManager.h"
#include "SubtitleSurfaceSupport.h"
#include "SubtitleTestSupport.h"

using namespace android;
using yqfuzz::FuzzInput;

namespace {

struct Fixture {
    Fixture() {
        lqfake::Reset();
        yqgfx::SetFenceWaitForTest(&yqgfx::PollFenceNow);
        if (!subtest::MakeStandardFonts(root)) {
            fprintf(stderr, "subtitle_text_fuzz: fonts missing: %s\n", root.missing().c_str());
            abort();
        }
        producer = new yqgfx::FakeGraphicBufferProducer;
        producer->SetDefaultBufferSize(480, 160);
        producer->SetFrameRecording(0, false);
        manager = new LqSubtitleManager(3);
        if (manager->SetSubSurface(producer, 0) != 0 || subtest::RegisterCallbacks(manager) != 0) abort();
    }
    subtest::FontRoot root;
    sp<yqgfx::FakeGraphicBufferProducer> producer;
    sp<LqSubtitleManager> manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture* f = new Fixture;
    FuzzInput in(data, size);
    LqSubtitleManager& m = *f->manager;
    const uint32_t type = in.below(4) == 0 ? LQ_SVR_SUBTITLE_TEXT + 1 + in.below(3)  // unknown kinds too
                                           : (in.flag() ? LQ_SVR_SUBTITLE_ASS : LQ_SVR_SUBTITLE_TEXT);
    m.SetSubColor(in.u32());
    m.SetBkgroundcolor(in.u32());
    m.SetFontDrawType(static_cast<int>(in.below(8)) - 1);
    m.SetFontSize(static_cast<int>(in.below(96)) - 8);
    m.SetFontspace(static_cast<int>(in.below(40)) - 8);
    m.SetLineSpacing(static_cast<int>(in.below(40)) - 8);
    m.SetAlignment(static_cast<int>(in.below(5)) - 1);
    m.SetSubPlace(static_cast<int>(in.below(120)) - 10, static_cast<int>(in.below(400)) - 50);
    m.SetDisableSubtitle(0);
    m.SetDeselectSubtitle(0);
    const bool clear = in.below(4) == 0;
    const uint32_t duration = in.below(5000);
    std::vector<uint8_t> text = in.rest();
    lqfake::SoDraw(subtest::kSoHandle,
                   lqfake::SoTextItem(std::string(text.begin(), text.end()), 0, duration, type));
    if (clear) {
        LQ_SVR_SO_CLEAR_PARAM_S param{};
        lqfake::SoClear(subtest::kSoHandle, &param);
    }
    lqfake::ClearCalls();  // the stand-ins' call log would grow with every input
    return 0;
}
