// Proxies and stubs of the media player service's binder interfaces.
#include <android/content/AttributionSourceState.h>
#include <binder/Parcel.h>
#include <gui/IGraphicBufferProducer.h>
#include <media/IMediaPlayer.h>
#include <media/IMediaPlayerClient.h>
#include <media/IMediaPlayerService.h>

namespace android {

// ------------------------------------------------------------------ attribution source

status_t content::AttributionSourceState::writeToParcel(Parcel* parcel) const {
    // The order pid, uid, package name is the wire format, and readFromParcel must read in the
    // same order.
    parcel->writeInt32(pid);
    parcel->writeInt32(uid);
    return parcel->writeString16(String16(packageName.c_str()));
}

status_t content::AttributionSourceState::readFromParcel(const Parcel* parcel) {
    pid = parcel->readInt32();
    uid = parcel->readInt32();
    String16 name = parcel->readString16();
    packageName = String8(name).c_str();
    return NO_ERROR;
}

// ------------------------------------------------------------------ buffer producer

class BpGraphicBufferProducer : public BpInterface<IGraphicBufferProducer> {
public:
    explicit BpGraphicBufferProducer(const sp<IBinder>& impl)
        : BpInterface<IGraphicBufferProducer>(impl) {}
};

// The string is the interface token that callers write and stubs check. The macro also generates
// asInterface, which constructs the proxy, so the proxy class has to be defined above it.
IMPLEMENT_META_INTERFACE(GraphicBufferProducer, "android.gui.IGraphicBufferProducer")

status_t BnGraphicBufferProducer::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                             uint32_t flags) {
    // The interface has no transactions of its own; a producer is only passed along as a binder
    // handle.
    return BBinder::onTransact(code, data, reply, flags);
}

// ------------------------------------------------------------------ client

namespace {
// The in-call delivery of FakeMediaPlayerService builds this transaction by hand with
// FIRST_CALL_TRANSACTION, so NOTIFY must keep that value and its layout must match.
enum { NOTIFY = IBinder::FIRST_CALL_TRANSACTION };
}

class BpMediaPlayerClient : public BpInterface<IMediaPlayerClient> {
public:
    explicit BpMediaPlayerClient(const sp<IBinder>& impl) : BpInterface<IMediaPlayerClient>(impl) {}

    void notify(int msg, int ext1, int ext2, const Parcel* obj) override {
        Parcel data, reply;
        data.writeInterfaceToken(IMediaPlayerClient::getInterfaceDescriptor());
        data.writeInt32(msg);
        data.writeInt32(ext1);
        data.writeInt32(ext2);
        // The payload is preceded by its byte count: a 12-byte parcel is sent as 12 and then the
        // bytes, while a null or empty one is sent as 0 alone.
        if (obj != nullptr && obj->dataSize() > 0) {
            data.writeInt32(static_cast<int32_t>(obj->dataSize()));
            data.write(obj->data(), obj->dataSize());
        } else {
            data.writeInt32(0);
        }
        // One-way, so there is no answer to read, and returning from here does not mean the client
        // has handled the message.
        remote()->transact(NOTIFY, data, &reply, IBinder::FLAG_ONEWAY);
    }
};

IMPLEMENT_META_INTERFACE(MediaPlayerClient, "android.media.IMediaPlayerClient")

status_t BnMediaPlayerClient::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                         uint32_t flags) {
    switch (code) {
        case NOTIFY: {
            if (!data.enforceInterface(IMediaPlayerClient::descriptor)) return PERMISSION_DENIED;
            int msg = data.readInt32();
            int ext1 = data.readInt32();
            int ext2 = data.readInt32();
            int32_t size = data.readInt32();
            Parcel obj;
            // The size comes from the sender, so it is checked against the bytes left before being
            // used. A zero, negative or too large size leaves obj empty.
            if (size > 0 && static_cast<size_t>(size) <= data.dataAvail()) {
                obj.write(data.readInplace(size), size);
                // Writing leaves the position at the end; rewind so that the handler reads from
                // the first byte.
                obj.setDataPosition(0);
            }
            // The handler gets a non-null parcel even if the sender passed null, so absence shows
            // as a data size of zero.
            notify(msg, ext1, ext2, &obj);
            return NO_ERROR;
        }
        default:
            return BBinder::onTransact(code, data, reply, flags);
    }
}

// ------------------------------------------------------------------ player

namespace {
// Proxy and stub share these values as transaction codes. They count up from DISCONNECT, which
// puts GET_DURATION at FIRST_CALL_TRANSACTION + 9, so inserting an entry renumbers those after it.
enum {
    DISCONNECT = IBinder::FIRST_CALL_TRANSACTION,
    SET_DATA_SOURCE_FD,
    SET_VIDEO_SURFACETEXTURE,
    PREPARE_ASYNC,
    START,
    STOP,
    PAUSE,
    RESET,
    GET_CURRENT_POSITION,
    GET_DURATION,
};
}  // namespace

class BpMediaPlayer : public BpInterface<IMediaPlayer> {
public:
    explicit BpMediaPlayer(const sp<IBinder>& impl) : BpInterface<IMediaPlayer>(impl) {}

    // Waits for the player to answer, but the status is dropped because the interface returns
    // nothing here.
    void disconnect() override { simple(DISCONNECT); }

    status_t setDataSource(int fd, int64_t offset, int64_t length) override {
        Parcel data, reply;
        data.writeInterfaceToken(IMediaPlayer::getInterfaceDescriptor());
        // Descriptor, offset, length is the order in which the stub reads them.
        data.writeFileDescriptor(fd);
        data.writeInt64(offset);
        data.writeInt64(length);
        return result(remote()->transact(SET_DATA_SOURCE_FD, data, &reply), reply);
    }

    status_t setVideoSurfaceTexture(const sp<IGraphicBufferProducer>& producer) override {
        Parcel data, reply;
        data.writeInterfaceToken(IMediaPlayer::getInterfaceDescriptor());
        data.writeStrongBinder(IInterface::asBinder(producer));
        return result(remote()->transact(SET_VIDEO_SURFACETEXTURE, data, &reply), reply);
    }

    status_t prepareAsync() override { return simple(PREPARE_ASYNC); }
    status_t start() override { return simple(START); }
    status_t stop() override { return simple(STOP); }
    status_t pause() override { return simple(PAUSE); }
    status_t reset() override { return simple(RESET); }
    status_t getCurrentPosition(int* msec) override { return query(GET_CURRENT_POSITION, msec); }
    status_t getDuration(int* msec) override { return query(GET_DURATION, msec); }

private:
    // A transport failure wins, and the reply is read only when the transaction went through. The
    // reply is taken by reference and read in here, after the transact call in the argument list
    // has filled it.
    static status_t result(status_t transport, const Parcel& reply) {
        return transport != NO_ERROR ? transport : reply.readInt32();
    }

    // For calls that carry nothing but the interface token and answer with a single status.
    status_t simple(uint32_t code) {
        Parcel data, reply;
        data.writeInterfaceToken(IMediaPlayer::getInterfaceDescriptor());
        return result(remote()->transact(code, data, &reply), reply);
    }

    // Here the reply holds the value first and the status second, unlike the other calls. After a
    // transport failure out is untouched; after an error from the player it still receives the
    // value sent, which is -1 if the player set none.
    status_t query(uint32_t code, int* out) {
        Parcel data, reply;
        data.writeInterfaceToken(IMediaPlayer::getInterfaceDescriptor());
        status_t status = remote()->transact(code, data, &reply);
        if (status != NO_ERROR) return status;
        int value = reply.readInt32();
        status = reply.readInt32();
        if (out != nullptr) *out = value;
        return status;
    }
};

IMPLEMENT_META_INTERFACE(MediaPlayer, "android.media.IMediaPlayer")

status_t BnMediaPlayer::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                   uint32_t flags) {
    switch (code) {
        case DISCONNECT:
            // The check also consumes the token, so in every case it has to come before the
            // arguments are read.
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            disconnect();
            // disconnect has no result, but the proxy reads a status from the reply, so one is
            // written.
            reply->writeInt32(NO_ERROR);
            return NO_ERROR;
        case SET_DATA_SOURCE_FD: {
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            // In binder the parcel keeps ownership of a descriptor read this way, so an
            // implementation that needs it after the call must duplicate it, as FakePlayer does.
            int fd = data.readFileDescriptor();
            int64_t offset = data.readInt64();
            int64_t length = data.readInt64();
            // The player's status travels inside the reply while onTransact itself returns
            // NO_ERROR. That lets the proxy tell a refusal by the player from a failed
            // transaction.
            reply->writeInt32(setDataSource(fd, offset, length));
            return NO_ERROR;
        }
        case SET_VIDEO_SURFACETEXTURE: {
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            sp<IGraphicBufferProducer> producer =
                interface_cast<IGraphicBufferProducer>(data.readStrongBinder());
            reply->writeInt32(setVideoSurfaceTexture(producer));
            return NO_ERROR;
        }
        case PREPARE_ASYNC:
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            reply->writeInt32(prepareAsync());
            return NO_ERROR;
        case START:
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            reply->writeInt32(start());
            return NO_ERROR;
        case STOP:
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            reply->writeInt32(stop());
            return NO_ERROR;
        case PAUSE:
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            reply->writeInt32(pause());
            return NO_ERROR;
        case RESET:
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            reply->writeInt32(reset());
            return NO_ERROR;
        // Both queries share one reply layout, so only the method called differs.
        case GET_CURRENT_POSITION:
        case GET_DURATION: {
            if (!data.enforceInterface(IMediaPlayer::descriptor)) return PERMISSION_DENIED;
            // Sent as it is when the query fails without setting a value, so the reply keeps the
            // same two fields in either case.
            int msec = -1;
            status_t status = code == GET_DURATION ? getDuration(&msec) : getCurrentPosition(&msec);
            reply->writeInt32(msec);
            reply->writeInt32(status);
            return NO_ERROR;
        }
        // Codes outside the list go to the base class, which answers binder's own standard
        // transactions.
        default:
            return BBinder::onTransact(code, data, reply, flags);
    }
}

// ------------------------------------------------------------------ service

namespace {
enum { CREATE = IBinder::FIRST_CALL_TRANSACTION };
}

class BpMediaPlayerService : public BpInterface<IMediaPlayerService> {
public:
    explicit BpMediaPlayerService(const sp<IBinder>& impl)
        : BpInterface<IMediaPlayerService>(impl) {}

    sp<IMediaPlayer> create(const sp<IMediaPlayerClient>& client, int audioSessionId,
                            const content::AttributionSourceState& attributionSource) override {
        Parcel data, reply;
        data.writeInterfaceToken(IMediaPlayerService::getInterfaceDescriptor());
        // Client, session id, attribution is the order the stub expects. The client goes along as
        // a binder so that the player can call back into this process.
        data.writeStrongBinder(IInterface::asBinder(client));
        data.writeInt32(audioSessionId);
        attributionSource.writeToParcel(&data);
        // Transport errors are folded into a null player, so a caller cannot tell a dead service
        // from one that refused.
        if (remote()->transact(CREATE, data, &reply) != NO_ERROR) return nullptr;
        return interface_cast<IMediaPlayer>(reply.readStrongBinder());
    }
};

IMPLEMENT_META_INTERFACE(MediaPlayerService, "android.media.IMediaPlayerService")

status_t BnMediaPlayerService::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                          uint32_t flags) {
    switch (code) {
        case CREATE: {
            if (!data.enforceInterface(IMediaPlayerService::descriptor)) return PERMISSION_DENIED;
            sp<IMediaPlayerClient> client =
                interface_cast<IMediaPlayerClient>(data.readStrongBinder());
            int session = data.readInt32();
            content::AttributionSourceState source;
            // Must follow the session id, as it continues reading from the same parcel position.
            source.readFromParcel(&data);
            sp<IMediaPlayer> player = create(client, session, source);
            // No status accompanies the player; a null one is the service's way of refusing.
            reply->writeStrongBinder(IInterface::asBinder(player));
            return NO_ERROR;
        }
        default:
            return BBinder::onTransact(code, data, reply, flags);
    }
}

}  // namespace android
