// Overlay layers, the client callback and its death, and the secure flag, over the transport.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cutils/native_handle.h>

#include "OverlayAdapter.h"
#include "graphics_fixture.h"
#include "overlayfake.h"

using namespace gfxtest;
using ::android::hardware::hidl_handle;
using ::android::hardware::Return;
using ::vendor::veltrix::hardware::yqgraphics::V1_0::IGraphicsCallback;
using ::vendor::veltrix::hardware::yqgraphics::V1_0::YqLayer;

namespace {

// The notification answers a fixed 0, since the callback tests depend on which callback is
// registered and on the death of its domain, not on what it is told.
struct ClientCallback : IGraphicsCallback {
    Return<int32_t> yqNotify() override { return 0; }
};

// A graphic buffer handle as a client holds it: one descriptor and two integers.
struct ClientBuffer {
    ClientBuffer() {
        // The handle's data array holds descriptors first and integers after them, so with one
        // descriptor and two integers data[0] is the descriptor and data[1] and data[2] are the
        // integers 64 and 32.
        h = native_handle_create(1, 2);
        h->data[0] = memfd_create("gfx-buffer", MFD_CLOEXEC);
        h->data[1] = 64;
        h->data[2] = 32;
    }
    // Both calls are needed, in this order: the first closes the descriptor in data[0] but leaves
    // the structure allocated, and the second frees the structure without closing anything.
    ~ClientBuffer() {
        native_handle_close(h);
        native_handle_delete(h);
    }
    native_handle_t* h;
};

// The defaults tell the outcomes apart: numFds and numInts stay -1 when no handle came, whereas an
// empty handle would set them to 0, and calls stays 0 if the result callback did not run.
struct Answer {
    int calls = 0;
    uint32_t result = 0;
    int numFds = -1, numInts = -1;
    bool fenceValid = false;
    bool nullFence = true;
};

}  // namespace

class OverlayTest : public GraphicsTest {
protected:
    // Presents one buffer and copies the answer out. The buffer is closed and freed when this
    // returns, so a layer that shows it later, as after a first present, must hold its own import.
    // The fence is inspected inside the callback because the handle is only lent for that time.
    Answer present(int32_t id, int32_t attr = 0, bool flag = false) {
        ClientBuffer buf;
        YqLayer layer{};
        layer.layerAttr = attr;
        layer.reserved0 = 0x5A5A5A5A;
        layer.layerId = id;
        layer.reserved1 = 0x5A5A5A5A;
        layer.buffer = hidl_handle(buf.h);
        Answer a;
        auto ret = gfx->PresentOverlay(layer, flag, [&](uint32_t result, const hidl_handle& fence) {
            ++a.calls;
            a.result = result;
            const native_handle_t* h = fence.getNativeHandle();
            a.nullFence = h == nullptr;
            if (h != nullptr) {
                a.numFds = h->numFds;
                a.numInts = h->numInts;
                // F_GETFD fails with -1 on a closed descriptor, so fenceValid means that the fence
                // was still open when the client saw it.
                a.fenceValid = h->numFds == 1 && fcntl(h->data[0], F_GETFD) != -1;
            }
        });
        EXPECT_TRUE(ret.isOk());
        return a;
    }
    // Presents and shows a layer (its first transform queues the first buffer).
    void show(int32_t id) {
        // The answer is dropped here because the transform is what matters. A failed assertion in
        // this helper ends the helper, not the test that called it.
        present(id);
        ASSERT_EQ(0, static_cast<int32_t>(gfx->SetOverlayTransform(id, 0)));
    }
};

// Follows one layer from hidden to shown. With release fences on, the first present must still
// answer a null fence because nothing has been queued; the expected arguments 1, 3 and 7 line up
// with the flag, the layer id and the attribute passed in.
TEST_F(OverlayTest, FirstBufferWaitsForTheFirstTransformThenEveryPresentQueuesWithItsFence) {
    overlayfake::SetReleaseFences(true);
    Answer first = present(3, 7, true);
    EXPECT_EQ(1, first.calls);
    EXPECT_EQ(0u, first.result);
    EXPECT_TRUE(first.nullFence);
    EXPECT_TRUE(log.has("delay send first overlay buffer until overlay position was set", "YqgraphicsService"));
    EXPECT_EQ(1, overlayfake::LiveAdapters());
    auto prep = lqfake::Calls("OverlayAdapter::PrepareOverlayLayer");
    ASSERT_EQ(1u, prep.size());
    EXPECT_EQ(1, prep[0].args[0]);
    EXPECT_EQ(3, prep[0].args[1]);
    EXPECT_EQ(7, prep[0].args[2]);
    EXPECT_NE(0, prep[0].args[3]);
    EXPECT_EQ(0u, lqfake::Count("OverlayAdapter::QueueBuffer"));

    // The hook makes the adapter answer 9, a value the service would not produce by itself, so a 9
    // at the client shows that the adapter's result travels back unchanged.
    lqfake::OnCall("OverlayAdapter::SetTransform", [](const lqfake::Call&) { return std::optional<int32_t>(9); });
    EXPECT_EQ(9, static_cast<int32_t>(gfx->SetOverlayTransform(3, 4)));
    auto queued = lqfake::Calls("OverlayAdapter::QueueBuffer");
    ASSERT_EQ(1u, queued.size());
    EXPECT_EQ(prep[0].args[3], queued[0].args[0]);  // the kept buffer
    EXPECT_EQ(std::vector<int64_t>{4}, lqfake::Calls("OverlayAdapter::SetTransform")[0].args);
    EXPECT_TRUE(log.has("queue first overlay buffer after firstly SetOverlayTransform"));
    // A repeated transform on a layer already shown must not queue the kept buffer again, so the
    // count stays at 1.
    gfx->SetOverlayTransform(3, 4);
    EXPECT_EQ(1u, lqfake::Count("OverlayAdapter::QueueBuffer"));

    Answer shown = present(3);
    EXPECT_EQ(1, shown.calls);
    EXPECT_EQ(0u, shown.result);
    EXPECT_EQ(1, shown.numFds);
    EXPECT_EQ(0, shown.numInts);
    EXPECT_TRUE(shown.fenceValid);
    EXPECT_EQ(2u, lqfake::Count("OverlayAdapter::QueueBuffer"));
    // Two buffers were queued, one by the first transform and one by the second present, so two
    // fences were handed out. Flushing first lets the transport drop its copies before open
    // descriptors are counted.
    BinderDomain::flushAll();
    EXPECT_EQ(2u, overlayfake::FencesHandedOut().size());
    EXPECT_EQ(0, overlayfake::FencesOpen());  // the service's and the transport's copies are closed
}

TEST_F(OverlayTest, EveryImportIsFreedExactlyOnceAndTheOldBufferGoesBeforeTheNewIsImported) {
    present(1);
    // The snapshot is taken inside the second prepare. Two imports and one free at that moment
    // mean the first buffer is already gone when the adapter receives its successor, while the
    // successor itself is still held.
    yqgfx::MapperCounts atSecondPrepare;
    lqfake::OnCall("OverlayAdapter::PrepareOverlayLayer", [&](const lqfake::Call&) {
        atSecondPrepare = yqgfx::GetMapperCounts();
        return std::optional<int32_t>();
    });
    present(1);
    EXPECT_EQ(2, atSecondPrepare.imports);
    EXPECT_EQ(1, atSecondPrepare.frees);
    // The hook writes to a local of this test, so it is removed as soon as its snapshot has been
    // checked.
    lqfake::ClearHooks();
    gfx->CloseOverlay(1);
    EXPECT_TRUE(log.has("CloseOverlay layer 1"));
    auto c = yqgfx::GetMapperCounts();
    EXPECT_EQ(2, c.imports);
    EXPECT_EQ(2, c.frees);
    EXPECT_EQ(0, c.live);
    EXPECT_EQ(0, c.badFrees);
    EXPECT_EQ(0, overlayfake::LiveAdapters());

    // Closing an id that is already closed must find no layer and log that, without freeing the
    // last buffer a second time.
    gfx->CloseOverlay(1);
    EXPECT_TRUE(log.has("CloseOverlay failed because layer 1 is not exist"));
    EXPECT_EQ(0, yqgfx::GetMapperCounts().badFrees);

    // The same id starts over: a new adapter and a layer that is not shown yet.
    show(1);
    // Clearing the record makes the counts below start from zero: exactly one adapter is built for
    // the reused id, and nothing is queued although the id had been shown before it was closed.
    lqfake::ClearCalls();
    gfx->CloseOverlay(1);
    present(1);
    EXPECT_EQ(1u, lqfake::Count("OverlayAdapter::OverlayAdapter"));
    EXPECT_EQ(0u, lqfake::Count("OverlayAdapter::QueueBuffer"));
    gfx->CloseOverlay(1);
    c = yqgfx::GetMapperCounts();
    EXPECT_EQ(c.imports, c.frees);
    EXPECT_EQ(0, c.badFrees);
}

// The rows share one service and run in order, so each starts from the state the previous one
// left. Layer 5 is shown beforehand and survives three failing rows; the last row presents it once
// more to prove that it still queues.
TEST_F(OverlayTest, ResultCallbackRunsExactlyOnceOnEveryPath) {
    struct Row {
        const char* path;
        std::function<void()> arrange;
        int32_t layer;
        uint32_t result;
        bool fence;
        const char* line;
    };
    show(5);
    overlayfake::SetReleaseFences(true);
    // The trailing 1 in a Fail call limits it to one call, which keeps a failure from reaching the
    // next row: "queue fails" can answer 0x14 only if its prepare succeeds again. A null line
    // means that no log text is checked.
    const std::vector<Row> rows = {
            {"no adapter", [] { overlayfake::FailConstruction(); }, 9, 0xFFFFFFFFu, false,
             "The created OverlayAdpater has been set to be null"},
            {"prepare fails", [] { lqfake::Fail("OverlayAdapter::PrepareOverlayLayer", 0x13, 1); }, 5, 0x13,
             false, nullptr},
            {"queue fails", [] { lqfake::Fail("OverlayAdapter::QueueBuffer", 0x14, 1); }, 5, 0x14, false,
             nullptr},
            {"import fails", [] { yqgfx::FailImports(2); }, 5, 0, true, "Failed to import buffer"},
            {"unshown layer", [] {}, 6, 0, false, "delay send first overlay buffer until overlay position was set"},
            {"shown layer", [] {}, 5, 0, true, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        // Without this, a line logged by an earlier row could satisfy the check of a later one.
        log.clear();
        r.arrange();
        Answer a = present(r.layer);
        EXPECT_EQ(1, a.calls);
        EXPECT_EQ(r.result, a.result);
        EXPECT_EQ(r.fence, !a.nullFence);
        if (r.line) {
            EXPECT_TRUE(log.contains(r.line)) << log.dump();
        }
    }
    // The failed import handed the adapter the null buffer it got.
    auto prep = lqfake::Calls("OverlayAdapter::PrepareOverlayLayer");
    // The last three rows each prepare once, in the order failed import, unshown layer, shown
    // layer, so the third record from the end belongs to the failed import.
    EXPECT_EQ(0, prep[prep.size() - 3].args[3]);
    BinderDomain::flushAll();
    EXPECT_EQ(0, overlayfake::FencesOpen());
    EXPECT_EQ(0, yqgfx::GetMapperCounts().badFrees);
}

// Before layer 2 exists each setter answers -1 and reaches no adapter at all. Once it exists, the
// arguments arrive in the order given, and an adapter error such as 0x31 comes back as it is.
TEST_F(OverlayTest, RectanglesAndTransformsReachTheLayerAdapterInOrderOrAnswerMinusOne) {
    EXPECT_EQ(-1, static_cast<int32_t>(gfx->SetOverlayPosition(2, 0, 0, 10, 10)));
    EXPECT_EQ(-1, static_cast<int32_t>(gfx->SetOverlayCrop(2, 0, 0, 10, 10)));
    EXPECT_EQ(-1, static_cast<int32_t>(gfx->SetOverlayTransform(2, 1)));
    EXPECT_TRUE(log.has("SetOverlayPosition failed because layer 2 is not exist"));
    EXPECT_TRUE(log.has("SetOverlayCrop failed because layer 2 is not exist"));
    EXPECT_TRUE(log.has("SetOverlayTransform failed because layer 2 is not exist"));
    EXPECT_EQ(0u, lqfake::Calls().size());

    present(2);
    lqfake::Fail("OverlayAdapter::SetCrop", 0x31, 1);
    EXPECT_EQ(0, static_cast<int32_t>(gfx->SetOverlayPosition(2, 1, 2, 3, 4)));
    EXPECT_EQ(0x31, static_cast<int32_t>(gfx->SetOverlayCrop(2, 5, 6, 7, 8)));
    EXPECT_EQ((std::vector<int64_t>{1, 2, 3, 4}), lqfake::Calls("OverlayAdapter::SetPosition")[0].args);
    EXPECT_EQ((std::vector<int64_t>{5, 6, 7, 8}), lqfake::Calls("OverlayAdapter::SetCrop")[0].args);
    // Position and crop do not show the layer; only the transform does.
    EXPECT_EQ(0u, lqfake::Count("OverlayAdapter::QueueBuffer"));
}

class NoMapperTest : public OverlayTest {
protected:
    void SetUp() override {
        // The base SetUp reads this flag after it has reset the mapper and before it creates the
        // service, so it has to be set before the call below.
        mapperAbsent = true;
        OverlayTest::SetUp();
    }
};

// A missing mapper degrades the service instead of stopping it: the present is still answered
// once, the adapter is given a null buffer, and replacing or closing the layer works with no
// import made.
TEST_F(NoMapperTest, LayersWorkWithNullBuffersAndNothingIsFreed) {
    EXPECT_TRUE(log.has("Yqgraphics: cannnot acccess graphics mapper HAL!"));
    Answer a = present(1);
    EXPECT_EQ(1, a.calls);
    EXPECT_TRUE(log.has("ImportBuffer: mMapper is null!"));
    EXPECT_EQ(0, lqfake::Calls("OverlayAdapter::PrepareOverlayLayer")[0].args[3]);
    present(1);
    gfx->CloseOverlay(1);
    EXPECT_EQ(0, yqgfx::GetMapperCounts().imports);
}

class CallbackTest : public GraphicsTest {
protected:
    // Each client has a binder domain of its own, so one can die while the other client, the
    // service and the test's own proxy live on.
    struct Client {
        sp<BinderDomain> domain;
        sp<ClientCallback> callback;
        sp<IGraphics> gfx;
    };
    Client client(const std::string& name) {
        Client c;
        c.domain = BinderDomain::create(name);
        // The proxy and the callback must be made under this scope to belong to the client's
        // domain, whose death the service is to notice.
        BinderDomain::Scope s(c.domain);
        c.gfx = IGraphics::getService("default");
        c.callback = new ClientCallback;
        return c;
    }
    int32_t setCallback(Client& c, bool null = false) {
        BinderDomain::Scope s(c.domain);
        return c.gfx->SetCallback(null ? nullptr : c.callback);
    }
    void kill(Client& c) {
        // The flush drains the binder work that the death sets off. Tests expecting the output to
        // survive look right after this call, so they rely on it.
        c.domain->kill();
        BinderDomain::flushAll();
    }
    // The output is started through the fixture's proxy, not a client's, so a teardown follows
    // from the death of the registered callback and not from who called voInit.
    void startOutput() { ASSERT_EQ(0u, static_cast<uint32_t>(gfx->voInit(1920, 1080))); }
};

TEST_F(CallbackTest, DeathOfTheRegisteredClientTearsTheRawOutputDownAndKeepsLayers) {
    Client a = client("client-a");
    EXPECT_EQ(0, setCallback(a));
    EXPECT_TRUE(log.has("Yqgraphics: setCallback"));
    startOutput();
    ClientBuffer buf;
    YqLayer layer{};
    layer.layerId = 4;
    layer.buffer = hidl_handle(buf.h);
    gfx->PresentOverlay(layer, false, [](uint32_t, const hidl_handle&) {});
    kill(a);
    // The teardown is awaited because it may finish on another thread after the kill returns. The
    // layer presented above must keep its adapter, as the death ends just the raw output.
    ASSERT_TRUE(WaitFor([] { return !yqgraphics::VoInitialised(); }));
    EXPECT_TRUE(log.has("Yqgraphics: serviceDied"));
    EXPECT_TRUE(qvfake::VoWindows().empty());
    EXPECT_EQ(1, overlayfake::LiveAdapters());
}

TEST_F(CallbackTest, AReplacedClientsDeathLeavesTheNewClientsOutputAlone) {
    Client a = client("client-a");
    Client b = client("client-b");
    EXPECT_EQ(0, setCallback(a));
    EXPECT_EQ(0, setCallback(b));
    startOutput();
    kill(a);
    EXPECT_TRUE(yqgraphics::VoInitialised());
    // Killing the current client as well shows that the death path works, so the output surviving
    // the first kill was due to the replacement.
    kill(b);
    ASSERT_TRUE(WaitFor([] { return !yqgraphics::VoInitialised(); }));
}

TEST_F(CallbackTest, FailedDeathLinkAnswersMinusOneAndKeepsTheOldCallback) {
    Client a = client("client-a");
    Client b = client("client-b");
    EXPECT_EQ(0, setCallback(a));
    // The switch is static and affects later registrations too, so it is turned off right after
    // the one call that is meant to fail.
    BinderDomain::setLinkToDeathFails(true);
    EXPECT_EQ(-1, setCallback(b));
    BinderDomain::setLinkToDeathFails(false);
    EXPECT_TRUE(log.has("Yqgraphics: setCallback Failed to register death notification"));
    startOutput();
    // The rejected callback was not stored, so its death changes nothing, while the first client's
    // registration still ends the output when that client dies.
    kill(b);
    EXPECT_TRUE(yqgraphics::VoInitialised());
    kill(a);
    ASSERT_TRUE(WaitFor([] { return !yqgraphics::VoInitialised(); }));
}

TEST_F(CallbackTest, NullCallbackUnlinksTheStoredOneOnly) {
    Client a = client("client-a");
    EXPECT_EQ(0, setCallback(a, true));
    EXPECT_FALSE(log.has("Yqgraphics: unregister death notification"));
    EXPECT_EQ(0, setCallback(a));
    // If the repeat had added a second death link, the null below could remove one and leave the
    // other, and the final kill would then tear the output down.
    EXPECT_EQ(0, setCallback(a));  // the same callback again changes nothing
    EXPECT_EQ(0, setCallback(a, true));
    EXPECT_TRUE(log.has("Yqgraphics: unregister death notification"));
    startOutput();
    kill(a);
    EXPECT_TRUE(yqgraphics::VoInitialised());
}

TEST_F(GraphicsTest, SecureLayerFlagGoesToDisplayOneBetweenInitAndDeinit) {
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->SetSecureLayerFlag(true)));
    EXPECT_EQ((std::vector<std::string>{"QV_KAP_DISP_Init", "QV_KAP_DISP_SetSecureViewFlag",
                                        "QV_KAP_DISP_DeInit"}),
              lqfake::CallNames());
    EXPECT_EQ((std::vector<int64_t>{1, 1}), lqfake::Calls("QV_KAP_DISP_SetSecureViewFlag")[0].args);
    EXPECT_EQ(1, qvfake::DispSecureViewFlag());
    EXPECT_TRUE(log.has("QV_KAP_DISP_SetSecureViewFlag, hasSecureLayer: 1, ret: 0"));
    // A failing display init is logged with its code, yet the client still gets 0, so the answer
    // alone does not tell whether the flag was applied.
    lqfake::Fail("QV_KAP_DISP_Init", 0x12, 1);
    EXPECT_EQ(0u, static_cast<uint32_t>(gfx->SetSecureLayerFlag(false)));
    EXPECT_TRUE(log.has("call QV_KAP_DISP_Init failed, Ret=0x12"));
}

// No fixture and no registered service here: the lookup loads the library from the declared
// passthrough path, which is why the object is local and not a remote proxy.
TEST(GraphicsLookupTest, HostFindsTheServiceThroughItsEntryPoint) {
    yqtest::LogCapture log;
    ::android::hardware::declareServiceInstance(IGraphics::descriptor, "default", "passthrough");
    ::android::hardware::setPassthroughLibraryPath(YQ_GRAPHICS_HAL_DIR);
    sp<IGraphics> hal = IGraphics::getService("default");
    ASSERT_NE(nullptr, hal.get());
    EXPECT_FALSE(hal->isRemote());
    EXPECT_TRUE(log.has("impl HIDL_FETCH_IGraphics"));
    EXPECT_EQ(1u, static_cast<uint32_t>(hal->voSetSyncAttr(0, 0, 0)));
}
