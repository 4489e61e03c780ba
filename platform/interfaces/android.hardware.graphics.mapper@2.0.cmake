# The graphics mapper's interface (passthrough only: its buffers travel as process pointers).
yq_hidl_library(android.hardware.graphics.mapper@2.0 INTERFACES IMapper)
