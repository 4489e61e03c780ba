# Shared memory: the memory package (IMemory, and IMapper that turns a memory handle into one)
# and the allocator package (IAllocator, served as "ashmem").
yq_hidl_library(android.hidl.memory@1.0 INTERFACES IMapper IMemory)
yq_hidl_library(android.hidl.allocator@1.0 INTERFACES IAllocator)
