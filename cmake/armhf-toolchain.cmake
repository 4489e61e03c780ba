# Cross build for Debian armhf (32-bit ARM, hard float) with the multiarch -dev packages.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-toolchain.cmake \
#         -DYQ_ARMHF_PREFIX=<folder holding usr/lib/p7zip/7z.so of armhf>
# Programs run under qemu-arm (tests and the build-time test discovery); YQ_ARMHF_PREFIX is
# both the emulator's library prefix and a link folder, for what the host cannot have installed
# beside its own (the armhf 7z.so that libbacktrace needs).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# Libraries, headers and packages of the armhf multiarch folders; programs of the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig")

set(YQ_ARMHF_PREFIX "" CACHE PATH "Folder with the unpacked armhf libraries the host cannot install")
set(qemu_args qemu-arm)
if(YQ_ARMHF_PREFIX)
  list(APPEND qemu_args -L ${YQ_ARMHF_PREFIX})
  foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-Wl,-rpath-link,${YQ_ARMHF_PREFIX}/usr/lib/p7zip")
  endforeach()
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu_args})
