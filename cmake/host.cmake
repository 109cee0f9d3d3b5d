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

ExternalProject_Add(windows
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/win
    CMAKE_ARGS
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake
        -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
        -DQV_HOST_BIN_DIR=${CMAKE_BINARY_DIR}
        -DQV_PACKAGE_DIR=${QV_PACKAGE_DIR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON
    DEPENDS ${QV_HOST_TARGETS})
