// libbinder round trips between binder domains against the same bytes sent as a plain
// hardware-binder transaction: the cost of carrying libbinder parcels on the transport.
#include <benchmark/benchmark.h>
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <hwbinder/Binder.h>
#include <hwbinder/BinderDomain.h>
#include <hwbinder/Parcel.h>

#include <chrono>
#include <vector>

using namespace android;

namespace {

// Answers with the bytes it was sent.
class Echo : public BBinder {
protected:
    status_t onTransact(uint32_t, const Parcel& data, Parcel* reply, uint32_t) override {
        int32_t len = 0;
        status_t err = data.readInt32(&len);
        const void* bytes = err == NO_ERROR && len >= 0 ? data.readInplace(len) : nullptr;
        if (bytes == nullptr) return BAD_VALUE;
        reply->writeInt32(len);
        return reply->write(bytes, len);
    }
};

class HwEcho : public hardware::BHwBinder {
protected:
    status_t onTransact(uint32_t, const hardware::Parcel& data, hardware::Parcel* reply,
                        uint32_t, TransactCallback cb) override {
        uint32_t len = 0;
        status_t err = data.readUint32(&len);
        const void* bytes = err == OK ? data.readInplace(len) : nullptr;
        if (bytes == nullptr) return BAD_VALUE;
        reply->writeUint32(len);
        reply->write(bytes, len);
        cb(*reply);
        return OK;
    }
};

void BM_RoundTrip(benchmark::State& state) {
    static sp<hardware::BinderDomain> server = hardware::BinderDomain::create("bench-server");
    static sp<hardware::BinderDomain> client = hardware::BinderDomain::create("bench-client");
    static sp<IBinder> proxy = [] {
        {
            hardware::BinderDomain::Scope scope(server);
            defaultServiceManager()->addService(String16("bench.echo"), new Echo);
        }
        hardware::BinderDomain::Scope scope(client);
        return defaultServiceManager()->checkService(String16("bench.echo"));
    }();
    static sp<HwEcho> hwEcho = new HwEcho;
    static sp<hardware::IBinder> hwProxy = client->importObject(hwEcho, server);

    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> payload(size, 0x5A);
    using Clock = std::chrono::steady_clock;
    Clock::duration binderTime{}, hwTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        Parcel data, reply;
        data.writeByteArray(payload.size(), payload.data());
        if (proxy->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply) != NO_ERROR) {
            state.SkipWithError("libbinder call failed");
            break;
        }
        auto t1 = Clock::now();
        hardware::Parcel hwData, hwReply;
        hwData.writeUint32(static_cast<uint32_t>(size));
        hwData.write(payload.data(), size);
        if (hwProxy->transact(1, hwData, &hwReply, 0, [](hardware::Parcel&) {}) != OK) {
            state.SkipWithError("transport call failed");
            break;
        }
        auto t2 = Clock::now();
        binderTime += t1 - t0;
        hwTime += t2 - t1;
    }
    const double binderNs = std::chrono::duration<double, std::nano>(binderTime).count();
    const double hwNs = std::chrono::duration<double, std::nano>(hwTime).count();
    const double n = static_cast<double>(state.iterations());
    state.counters["libbinder_ns"] = n > 0 ? binderNs / n : 0;
    state.counters["transport_ns"] = n > 0 ? hwNs / n : 0;
    state.counters["ratio"] = hwNs > 0 ? binderNs / hwNs : 0;
}

BENCHMARK(BM_RoundTrip)->Arg(64)->Arg(4096)->Arg(65536)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
