// libqv_common: the chip SDK's system, module and proc calls. Each area has its own source file
// beside this one.
