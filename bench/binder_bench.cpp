// libbinder round trips between binder domains: a byte array sent and echoed back, against
// the floor of the same work done directly (a futex ping-pong between two threads, and the
// bytes copied once each way with the same memcpy the parcels use), measured in the same run.
#include <benchmark/benchmark.h>

#include "PingPongFloor.h"
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <hwbinder/BinderDomain.h>

#include <cstring>
#include <vector>

using namespace android;

namespace {

using yqbench::Clock;
using yqbench::fastest;
using yqbench::futexPingPongNs;
using yqbench::nsSince;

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

// The bytes copied once to the peer and once back, with memcpy, into memory already touched
// (as a parcel's reused storage is). Nanoseconds per round.
double twoMemcpyNs(const std::vector<uint8_t>& payload, int rounds) {
    std::vector<uint8_t> there(payload.size(), 1), back(payload.size(), 2);
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        memcpy(there.data(), payload.data(), payload.size());
        benchmark::ClobberMemory();
        memcpy(back.data(), there.data(), there.size());
        benchmark::ClobberMemory();
    }
    return nsSince(start) / rounds;
}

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

    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> payload(size, 0x5A);
    auto call = [&] {
        Parcel data, reply;
        data.writeByteArray(payload.size(), payload.data());
        if (proxy->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply) != NO_ERROR ||
            reply.readInt32() != static_cast<int32_t>(size)) {
            return false;
        }
        return reply.readInplace(size) != nullptr;
    };
    if (!call()) {  // the server's thread exists before timing
        state.SkipWithError("libbinder call failed");
        return;
    }
    const double floorNs = futexPingPongNs(20000) + twoMemcpyNs(payload, 2000);
    auto start = Clock::now();
    for (auto _ : state) {
        if (!call()) {
            state.SkipWithError("libbinder call failed");
            return;
        }
    }
    const double callNs = nsSince(start) / static_cast<double>(state.iterations());
    state.counters["call_ns"] = callNs;
    state.counters["floor_ns"] = floorNs;
    state.counters["vs_floor"] = floorNs > 0 ? callNs / floorNs : 0;
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

BENCHMARK(BM_RoundTrip)->Arg(64)->Arg(4096)->Arg(65536)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
