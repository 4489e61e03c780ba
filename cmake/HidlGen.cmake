# Generation of the interface libraries from .hal packages with Debian's hidl-gen.
find_program(HIDL_GEN hidl-gen REQUIRED)

set(YQ_HIDL_STAGE ${CMAKE_BINARY_DIR}/hidl-roots)
set(YQ_HIDL_OUT ${CMAKE_BINARY_DIR}/hidl-gen)
file(GLOB_RECURSE YQ_HAL_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/interfaces/*.hal
  ${CMAKE_SOURCE_DIR}/interfaces/*.hal)
# (platform/interfaces/veltrix holds the outside packages of the vendor.veltrix.hardware root.)

add_custom_command(
  OUTPUT ${YQ_HIDL_STAGE}/.stamp
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/hidl-stage.sh ${CMAKE_SOURCE_DIR} ${YQ_HIDL_STAGE}
  DEPENDS ${YQ_HAL_FILES} ${CMAKE_SOURCE_DIR}/cmake/hidl-stage.sh
  COMMENT "Laying out the HIDL package roots"
  VERBATIM)
add_custom_target(yq_hidl_stage DEPENDS ${YQ_HIDL_STAGE}/.stamp)

# yq_hidl_generate(<fq package> <out-var-sources> INTERFACES I... [TYPES])
# Generates one package and returns its sources in <out-var-sources>. The generation is driven
# by a target of its own, yq_hidl_gen_<package>-<version> (see yq_hidl_gen_target), that every
# consumer of the sources or headers depends on: a Makefile generator otherwise runs the command
# once in each target that lists its outputs.
function(yq_hidl_gen_target fq outvar)
  string(REPLACE "@" "-" name "${fq}")
  set(${outvar} yq_hidl_gen_${name} PARENT_SCOPE)
endfunction()

function(yq_hidl_generate fq outvar)
  cmake_parse_arguments(ARG "TYPES" "" "INTERFACES" ${ARGN})
  string(REGEX REPLACE "@.*" "" pkg "${fq}")
  string(REGEX REPLACE ".*@" "" ver "${fq}")
  string(REPLACE "." "/" pkgpath "${pkg}")
  set(dir ${YQ_HIDL_OUT}/${pkgpath}/${ver})
  set(outputs)
  set(sources)
  foreach(iface ${ARG_INTERFACES})
    string(REGEX REPLACE "^I" "" short "${iface}")
    list(APPEND outputs ${dir}/${iface}.h ${dir}/IHw${short}.h ${dir}/BpHw${short}.h
                        ${dir}/BnHw${short}.h ${dir}/Bs${short}.h ${dir}/${short}All.cpp)
    list(APPEND sources ${dir}/${short}All.cpp)
  endforeach()
  if(ARG_TYPES)
    list(APPEND outputs ${dir}/types.h ${dir}/hwtypes.h ${dir}/types.cpp)
    list(APPEND sources ${dir}/types.cpp)
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/hidl-gen-package.sh ${YQ_HIDL_STAGE} ${YQ_HIDL_OUT} ${fq}
    # The stamp is produced in the top directory: naming the target as well orders the staging
    # first, which Makefile generators need to find the file (Ninja sees the rule either way).
    DEPENDS ${YQ_HIDL_STAGE}/.stamp yq_hidl_stage ${CMAKE_SOURCE_DIR}/cmake/hidl-gen-package.sh
    COMMENT "Generating ${fq}"
    VERBATIM)
  yq_hidl_gen_target(${fq} gen)
  add_custom_target(${gen} DEPENDS ${outputs})
  set(${outvar} ${sources} PARENT_SCOPE)
endfunction()

# CMake target names cannot hold '@': a deliverable "pkg@1.0" is the target "pkg-1.0" and
# keeps its exact file name ("pkg@1.0.so").
function(yq_target_name fq outvar)
  string(REPLACE "@" "-" name "${fq}")
  set(${outvar} ${name} PARENT_SCOPE)
endfunction()

# yq_hidl_library(<fq package> INTERFACES I... [TYPES] [LIBS deps...])
# One shared interface library named after the package, e.g. vendor.foo@1.0.so.
function(yq_hidl_library fq)
  cmake_parse_arguments(ARG "TYPES" "" "INTERFACES;LIBS" ${ARGN})
  set(types_flag)
  if(ARG_TYPES)
    set(types_flag TYPES)
  endif()
  yq_hidl_generate(${fq} srcs INTERFACES ${ARG_INTERFACES} ${types_flag})
  yq_target_name(${fq} target)
  add_library(${target} SHARED ${srcs})
  yq_hidl_gen_target(${fq} gen)
  add_dependencies(${target} ${gen})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${fq}")
  target_link_libraries(${target} PUBLIC hidlbase ${ARG_LIBS})
  target_compile_options(${target} PRIVATE -Wno-unused-variable -Wno-unused-but-set-variable
  -fpermissive -Wno-error)
endfunction()
