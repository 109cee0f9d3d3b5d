# 32-bit Windows build: the program, its companions and their Wine tests.
add_compile_definitions(_WIN32_WINNT=0x0500 WINVER=0x0500 _WIN32_IE=0x0500 WIN32_LEAN_AND_MEAN)
add_link_options(-static -static-libgcc -static-libstdc++)
include(cmake/common.cmake)

if(NOT QV_PACKAGE_DIR)
    set(QV_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
endif()
file(MAKE_DIRECTORY ${QV_PACKAGE_DIR})

# Copies a built target into the package folder after every build of it;
# the release zip ships it.
function(qv_package_target target)
    set_property(GLOBAL APPEND PROPERTY QV_SHIPPED_TARGETS ${target})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${QV_PACKAGE_DIR}/
        VERBATIM)
endfunction()

foreach(dir framework controls app pages flash components/loader components/cgprobe tools/page_tour
        tests/win bench/startup)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
        add_subdirectory(${dir})
    endif()
endforeach()

if(NOT QV_RELEASE_DIR)
    set(QV_RELEASE_DIR ${CMAKE_BINARY_DIR})
endif()
# The release is the 32-bit build's. The 64-bit twin, built where 32-bit
# programs run only in a guest, makes none: the guest walks the shipped zip.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    include(cmake/release.cmake)
endif()
