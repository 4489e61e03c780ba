# The system manager package, whose interface library lies outside the system.
yq_hidl_library(vendor.veltrix.hardware.yqsysmanager@1.0 TYPES INTERFACES IYqSysManager)
