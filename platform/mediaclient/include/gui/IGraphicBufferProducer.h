// The buffer producer of a surface, as a binder interface (the media player service renders
// into it).
#pragma once

#include <binder/IInterface.h>

namespace android {

class IGraphicBufferProducer : public IInterface {
public:
    DECLARE_META_INTERFACE(GraphicBufferProducer)
};

class BnGraphicBufferProducer : public BnInterface<IGraphicBufferProducer> {
public:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                        uint32_t flags = 0) override;
};

}  // namespace android
