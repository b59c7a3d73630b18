# The AppImage: our own runtime (packaging/appimage/runtime.c) with the squashfs image of the
# AppDir appended. `make appimage` builds it from the release build (build/release).
find_program(KAM_MKSQUASHFS mksquashfs)
find_program(KAM_DESKTOP_FILE_VALIDATE desktop-file-validate)
# The runtime carries the image libraries in itself, so the host needs none of them.
find_library(KAM_SQUASHFUSE_LL_A libsquashfuse_ll.a)
find_library(KAM_FUSE3_A libfuse3.a)
find_library(KAM_ZSTD_A libzstd.a)
find_library(KAM_LZMA_A liblzma.a)
find_library(KAM_ZLIB_A libz.a)
find_path(KAM_SQUASHFUSE_INCLUDE ll.h PATH_SUFFIXES squashfuse)

# The release preset writes it to build/; another build tree keeps its own in its appimage/.
set(KAM_APPIMAGE_DIR ${CMAKE_BINARY_DIR}/appimage CACHE PATH "folder the AppImage is written to")
set(KAM_APPIMAGE_OK OFF)
if(KAM_MKSQUASHFS AND KAM_DESKTOP_FILE_VALIDATE AND KAM_SQUASHFUSE_LL_A AND KAM_FUSE3_A AND KAM_ZSTD_A
   AND KAM_LZMA_A AND KAM_ZLIB_A AND KAM_SQUASHFUSE_INCLUDE)
  set(KAM_APPIMAGE_OK ON)
else()
  message(STATUS "No AppImage: needs squashfs-tools, desktop-file-utils, libsquashfuse-dev, libfuse3-dev (scripts/deps)")
endif()

# Bundled libraries are found through the program's own run path, inherited by the libraries
# it loads (an old-style RPATH: a RUNPATH would not reach a bundled library's own needs).
foreach(_program kam-launcher kam-launcher-test)
  set_target_properties(${_program} PROPERTIES BUILD_RPATH "\$ORIGIN/../lib")
  target_link_options(${_program} PRIVATE "LINKER:--disable-new-dtags")
endforeach()

# The libcurl and libarchive the package bundles, built from Debian's source packages
# (packaging/appimage/build-libraries; kept in a cache outside the build folder).
set(KAM_PACKAGE_LIBRARIES ${CMAKE_BINARY_DIR}/package-libraries)
add_custom_command(OUTPUT ${KAM_PACKAGE_LIBRARIES}/libcurl.so.4 ${KAM_PACKAGE_LIBRARIES}/libarchive.so.13
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/appimage/build-libraries ${KAM_PACKAGE_LIBRARIES}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/appimage/build-libraries
  COMMENT "Building the package's libcurl and libarchive (Debian's sources)"
  VERBATIM)
add_custom_target(kam_package_libraries
  DEPENDS ${KAM_PACKAGE_LIBRARIES}/libcurl.so.4 ${KAM_PACKAGE_LIBRARIES}/libarchive.so.13)

# kam_appimage(OUTPUT file PROGRAM target VERSION text): packs the program into an AppImage.
function(kam_appimage)
  cmake_parse_arguments(A "" "OUTPUT;PROGRAM;VERSION" "" ${ARGN})
  set(_here ${CMAKE_SOURCE_DIR}/packaging/appimage)
  add_custom_command(OUTPUT ${A_OUTPUT}
    COMMAND ${_here}/make-appimage
            $<TARGET_FILE:kam-appimage-runtime> $<TARGET_FILE:${A_PROGRAM}> ${A_VERSION} ${A_OUTPUT}
            ${KAM_PACKAGE_LIBRARIES}
    DEPENDS kam-appimage-runtime ${A_PROGRAM} kam_package_libraries
            ${KAM_PACKAGE_LIBRARIES}/libcurl.so.4 ${KAM_PACKAGE_LIBRARIES}/libarchive.so.13
            ${_here}/make-appimage ${_here}/host-libraries ${_here}/host-libraries.list ${_here}/symbol-versions
            ${_here}/AppRun ${_here}/kam-launcher.desktop.in
            ${CMAKE_SOURCE_DIR}/icons/32x32.png ${CMAKE_SOURCE_DIR}/icons/128x128.png
            ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png
    COMMENT "Packing ${A_OUTPUT}"
    VERBATIM)
endfunction()

if(KAM_APPIMAGE_OK)
  add_executable(kam-appimage-runtime packaging/appimage/runtime.c)
  target_include_directories(kam-appimage-runtime PRIVATE ${KAM_SQUASHFUSE_INCLUDE})
  target_compile_options(kam-appimage-runtime PRIVATE -Os -ffunction-sections -fdata-sections)
  target_link_options(kam-appimage-runtime PRIVATE -Wl,--gc-sections -s)
  target_link_libraries(kam-appimage-runtime PRIVATE
    ${KAM_SQUASHFUSE_LL_A} ${KAM_FUSE3_A} ${KAM_ZSTD_A} ${KAM_LZMA_A} ${KAM_ZLIB_A} Threads::Threads ${CMAKE_DL_LIBS})

  file(MAKE_DIRECTORY ${KAM_APPIMAGE_DIR})
  set(KAM_APPIMAGE ${KAM_APPIMAGE_DIR}/KaM_Launcher-${KAM_RELEASE_VERSION}-x86_64.AppImage)
  kam_appimage(OUTPUT ${KAM_APPIMAGE} PROGRAM kam-launcher VERSION ${KAM_RELEASE_VERSION})
  add_custom_target(appimage DEPENDS ${KAM_APPIMAGE})
endif()
