// The replies of a client's buffer producer as the subtitle manager and the video sink receive
// them: every dequeue, request, queue, cancel and query is answered as the input says (status
// codes, slot numbers in and out of range, fences signalled, pending or malformed, reallocation
// flags, generation numbers, pixel formats, query values), while a subtitle manager posts and
// clears text and a video sink dequeues, queues and cancels pictures. Every input gets a new
// producer, manager and sink.
#include <lqfake/lqfake.h>
#include <lqfake/subout.h>
#include <yqfuzz/FuzzInput.h>
#include <yqgfx/FakeProducer.h>
#include <yqgfx/testing.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LqSubtitleManager.h"
#include "LqVSink.h"
#include "SubtitleSurfaceSupport.h"
#include "SubtitleTestSupport.h"

using namespace android;
using ::android::hardware::hidl_handle;
using ::android::hardware::Return;
using ::android::hardware::Void;
using yqfuzz::FuzzInput;
namespace bq = ::android::hardware::graphics::bufferqueue::V2_0;

namespace {

// Runs either the subtitle manager or the video sink against a producer whose answers are drawn
// from the fuzz input. The entry point wraps the input in one FuzzInput, lets its first flag pick
// the consumer and publishes it through this pointer. The runner and the producer's overrides then
// read from that one cursor, so a byte's meaning depends on the calls made before it. The pointer
// must be set before a producer method runs and stay set until the consumer has been torn down,
// because the overrides dereference it unchecked.
FuzzInput* gIn = nullptr;

// Half of the choices come from the table, the rest are a raw 32-bit value cast to the enum, so
// the result may be a number the enum does not name, and may also be zero. The bound given to
// below has to match the table's length.
bq::Status AnyStatus(FuzzInput& in) {
    static const int32_t kStatuses[] = {-12, -19, -22, -32, -38, -110, -11, INT32_MIN, 1, 2};
    return static_cast<bq::Status>(in.flag() ? kStatuses[in.below(10)] : static_cast<int32_t>(in.u32()));
}

// Picks either an edge value from the table or a number from 0 to 69, which covers the usual 64
// slots and a few just past them. A number in range need not be a slot that was ever dequeued.
int32_t AnySlot(FuzzInput& in) {
    static const int32_t kSlots[] = {-1, -7, 64, 65, 1000, INT32_MIN, INT32_MAX};
    return in.flag() ? kSlots[in.below(7)] : static_cast<int32_t>(in.below(70));
}

// Buffer geometry (width, height, stride and the handle's size) stays as allocated: the
// consumers do not check it against the mapping yet (being mended); fuzz it too once they do.
class ReplyingProducer : public yqgfx::FakeGraphicBufferProducer {
public:
    Return<void> dequeueBuffer(const DequeueBufferInput& input, dequeueBuffer_cb cb) override {
        FuzzInput& in = *gIn;
        // Values 1 to 3 disturb the reply; 0 and 4 to 7 leave it alone, so five of eight choices
        // let a session make progress. Case 1 answers by itself and returns, while cases 2 and 3
        // only prepare the fake and break, since the base call below produces the answer.
        switch (in.below(8)) {
            case 1: {  // a failure, or a slot the producer does not hold
                DequeueBufferOutput out{};
                out.bufferNeedsReallocation = in.flag();
                out.releaseAllBuffers = in.flag();
                out.bufferAge = in.u64();
                cb(AnyStatus(in), AnySlot(in), hidl_handle(), out);
                return Void();
            }
            case 2: {
                yqgfx::DequeueScript s;
                s.fence = static_cast<yqgfx::FenceKind>(in.below(4));
                s.forceReallocation = in.flag();
                ScriptDequeue(s);
                break;
            }
            case 3:
                Fail(yqgfx::Op::Dequeue, static_cast<int32_t>(AnyStatus(in)));
                break;
            default:
                break;
        }
        return FakeGraphicBufferProducer::dequeueBuffer(input, cb);
    }
    Return<void> requestBuffer(int32_t slot, requestBuffer_cb cb) override {
        FuzzInput& in = *gIn;
        // Drawn before the base call, so the choice costs the same input whatever the base
        // answers. Mode 1 replies with an empty buffer without asking the base, modes 2 to 4 each
        // alter one part of the real reply, and 0 and 5 pass it on unchanged.
        const uint32_t mode = in.below(6);
        if (mode == 1) {
            cb(AnyStatus(in), bq::HardwareBuffer{}, in.u32());
            return Void();
        }
        return FakeGraphicBufferProducer::requestBuffer(
                slot, [&](bq::Status status, const bq::HardwareBuffer& buffer, uint32_t gen) {
                    // The reply arrives as a const reference, so the format is changed in a copy
                    // and the base's own record keeps the allocated one.
                    bq::HardwareBuffer changed = buffer;
                    if (mode == 2) changed.format = in.u32();
                    if (mode == 3) gen = in.u32();
                    if (mode == 4) status = AnyStatus(in);
                    cb(status, changed, gen);
                });
    }
    Return<void> queueBuffer(int32_t slot, const QueueBufferInput& input, queueBuffer_cb cb) override {
        FuzzInput& in = *gIn;
        // On this path the base class never hears of the queue call, so its view of the slot stays
        // as it was even when the drawn status happens to be zero.
        if (in.below(6) == 1) {
            QueueBufferOutput out{};
            out.width = in.u32();
            out.height = in.u32();
            out.transformHint = in.u32();
            out.numPendingBuffers = in.u32();
            out.nextFrameNumber = in.u64();
            out.bufferReplaced = in.flag();
            cb(AnyStatus(in), out);
            return Void();
        }
        return FakeGraphicBufferProducer::queueBuffer(slot, input, cb);
    }
    Return<bq::Status> cancelBuffer(int32_t slot, const hidl_handle& fence) override {
        FuzzInput& in = *gIn;
        // The base sees the cancel in either case and only the status is replaced afterwards,
        // unlike queueBuffer, where an invented reply skips the base.
        Return<bq::Status> r = FakeGraphicBufferProducer::cancelBuffer(slot, fence);
        if (in.below(4) == 1) return AnyStatus(in);
        return r;
    }
    Return<void> query(int32_t what, query_cb cb) override {
        FuzzInput& in = *gIn;
        if (in.below(4) == 1) {
            cb(static_cast<int32_t>(in.u32()), static_cast<int32_t>(in.u32()));
            return Void();
        }
        return FakeGraphicBufferProducer::query(what, cb);
    }
};

// Building the fonts either succeeds or aborts the process, so no input is run without them.
struct Fonts {
    Fonts() {
        if (!subtest::MakeStandardFonts(root)) {
            fprintf(stderr, "producer_reply_fuzz: fonts missing: %s\n", root.missing().c_str());
            abort();
        }
    }
    subtest::FontRoot root;
};

void RunSubtitles(FuzzInput& in) {
    sp<ReplyingProducer> producer = new ReplyingProducer;
    // Widths run from 160 to 272 in steps of 16 and heights from 48 to 104 in steps of 8; a draw
    // of 7 and 7 gives 272 by 104.
    producer->SetDefaultBufferSize(160 + 16 * in.below(8), 48 + 8 * in.below(8));
    producer->SetFrameRecording(0, false);
    sp<LqSubtitleManager> manager = new LqSubtitleManager(3);
    if (manager->SetSubSurface(producer, static_cast<int32_t>(in.below(2))) != 0) return;
    if (subtest::RegisterCallbacks(manager) != 0) return;
    const int posts = 1 + in.below(4);
    for (int i = 0; i < posts && !in.empty(); ++i) {
        if (in.below(3) == 0) {
            LQ_SVR_SO_CLEAR_PARAM_S param{};
            lqfake::SoClear(subtest::kSoHandle, &param);
        } else {
            subtest::PostText(in.flag() ? "Hello" : "Two\nlines", 0, 1000);
        }
    }
    // The manager goes first, while the producer is still referenced and gIn still set, so a reply
    // asked for during teardown can still be drawn.
    manager.clear();
}

void RunVideoSink(FuzzInput& in) {
    sp<ReplyingProducer> producer = new ReplyingProducer;
    producer->SetMinUndequeued(static_cast<int32_t>(in.below(4)));
    sp<LqVSink> sink = new LqVSink(nullptr, 3);
    sink->SetHGraphicBufferProducer(producer, static_cast<int32_t>(in.below(2)));
    lqSVR_VSINK_S* hooks = sink->GetHookRecord();
    if (hooks == nullptr) return;
    if (hooks->control(hooks, 0, 16 + 16 * in.below(4), 16 + 8 * in.below(4)) != 0) return;
    LQ_SVR_PICTURE_S pics[4];
    // The first held entries of pics are the pictures now dequeued. This count stays between 0 and
    // 4 and decides which entries may be queued or cancelled.
    uint32_t held = 0;
    const int steps = 1 + in.below(6);
    for (int i = 0; i < steps && !in.empty(); ++i) {
        switch (in.below(3)) {
            case 0: {
                const uint32_t room = 4 - held;
                if (room == 0) break;
                // Between 1 and room, so the write starting at pics + held stays inside the array:
                // with 3 held, room is 1 and n can only be 1.
                const uint32_t n = 1 + in.below(room);
                if (hooks->dequeue(hooks, pics + held, n) == 0) held += n;
                break;
            }
            case 1:
                if (held > 0) {
                    // Takes the newest picture, which keeps the held ones contiguous from index 0.
                    // The result is ignored and the picture counts as handed over even if the sink
                    // reports a failure.
                    hooks->queue(hooks, &pics[held - 1]);
                    --held;
                }
                break;
            default:
                if (held > 0) {
                    hooks->cancel(hooks, pics, held);
                    held = 0;
                }
                break;
        }
    }
    // Pictures still held when the steps or the input run out are given back before the sink is
    // released.
    if (held > 0) hooks->cancel(hooks, pics, held);
    sink.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fonts* fonts = new Fonts;
    (void)fonts;
    lqfake::Reset();
    yqgfx::SetFenceWaitForTest(&yqgfx::PollFenceNow);
    FuzzInput in(data, size);
    gIn = &in;
    if (in.flag()) {
        RunVideoSink(in);
    } else {
        RunSubtitles(in);
    }
    // The FuzzInput lives on this function's stack, so the pointer must not survive the return.
    gIn = nullptr;
    yqgfx::ClearLockFailures();
    lqfake::ClearCalls();
    return 0;
}
