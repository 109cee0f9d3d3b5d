# Host-native build, and the Windows build as an external project beside it.
include(cmake/common.cmake)
include(ExternalProject)

set(QV_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)

foreach(dir tests/host tools fuzz bench)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endforeach()

set(QV_HOST_TARGETS "")
foreach(tool mkpackage unitsim)
    if(TARGET ${tool})
        list(APPEND QV_HOST_TARGETS ${tool})
    endif()
endforeach()

# The shipped program: 32-bit Windows.
function(qv_windows_build name toolchain binary_dir package_dir)
    ExternalProject_Add(${name}
        SOURCE_DIR ${CMAKE_SOURCE_DIR}
        BINARY_DIR ${binary_dir}
        CMAKE_ARGS
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain}
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DQV_HOST_BIN_DIR=${CMAKE_BINARY_DIR}
            -DQV_PACKAGE_DIR=${package_dir}
            -DQV_RELEASE_DIR=${CMAKE_BINARY_DIR}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        USES_TERMINAL_BUILD ON
        DEPENDS ${QV_HOST_TARGETS})
endfunction()

qv_windows_build(windows mingw-i686.cmake ${CMAKE_BINARY_DIR}/win ${QV_PACKAGE_DIR})

# Where 32-bit programs do not run directly (QV_32BIT=guest, found out by
# scripts/machine-kind.sh: the kernel refuses them, so 32-bit Wine cannot
# start), the same sources are also built for 64-bit Windows so that the
# Windows tests and the demo run under 64-bit Wine.
if(NOT DEFINED QV_32BIT)
    execute_process(COMMAND /usr/lib/wine/wine --version
        RESULT_VARIABLE QV_WINE32_RESULT OUTPUT_QUIET ERROR_QUIET)
    if(QV_WINE32_RESULT EQUAL 0)
        set(QV_32BIT direct)
    else()
        set(QV_32BIT guest)
    endif()
endif()
set(QV_32BIT ${QV_32BIT} CACHE STRING "How the 32-bit files run here: direct or guest")
if(QV_32BIT STREQUAL "guest")
    message(STATUS "32-bit programs run in a guest: Windows tests use a 64-bit build")
    qv_windows_build(windows64 mingw-x86_64.cmake ${CMAKE_BINARY_DIR}/win64
        ${CMAKE_BINARY_DIR}/package64)
endif()
