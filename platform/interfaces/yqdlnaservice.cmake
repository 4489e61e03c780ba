# The DLNA status package: its interface library lies outside the system; this is the project's
# own definition of it.
yq_hidl_library(vendor.veltrix.hardware.yqdlnaservice@1.0 INTERFACES IYqDlnaService)
