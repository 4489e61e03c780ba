# The media device package: its interface library lies outside the system; this is the
# project's own definition of it.
yq_hidl_library(vendor.veltrix.hardware.yqandroidmediahal@2.0 TYPES
  INTERFACES IYqandroidmediahal IYqmediahalAout IYqmediahalVout IYqmediahalDemux
             IYqmediahalAVdevice IYqmediahalSystem IYqmediahalSM IYqmediahalQvCommon
             IYqmediahalCallBack)
