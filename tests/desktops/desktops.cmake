# The package on the desktops players use: clean Debian 12 and Debian 13 roots (made once with
# debootstrap and kept outside the clone, tests/desktops/make-root), the host library list
# checked against what both give, the package started in each, and the certificate store
# found at Fedora's place. The roots need the package mirror the first time only.
if(KAM_APPIMAGE_OK)
  find_program(KAM_DEBOOTSTRAP debootstrap)
  if(KAM_DEBOOTSTRAP)
    set(_d ${CMAKE_CURRENT_LIST_DIR})
    set(_roots ${CMAKE_BINARY_DIR}/desktop-roots)
    add_test(NAME desktop_roots COMMAND sh -c "set -e; mkdir -p '${_roots}'
      '${_d}/make-root' bookworm > '${_roots}/bookworm.tmp' & b=$!
      '${_d}/make-root' trixie > '${_roots}/trixie.tmp' & t=$!
      wait $b; wait $t
      for s in bookworm trixie; do mv '${_roots}/'$s.tmp '${_roots}/'$s; echo $s: $(cat '${_roots}/'$s); done")
    set_tests_properties(desktop_roots PROPERTIES FIXTURES_SETUP kam_desktop_roots LABELS desktop TIMEOUT 3000)

    add_test(NAME desktop_host_libraries COMMAND sh -c "set -e
      '${CMAKE_SOURCE_DIR}/packaging/appimage/desktop-libraries' $(cat '${_roots}/bookworm') $(cat '${_roots}/trixie') > '${_roots}/given'
      printf '%s\\n' libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2 librt.so.1 libresolv.so.2 libutil.so.1 ld-linux-x86-64.so.2 linux-vdso.so.1 >> '${_roots}/given'
      sort -u '${_roots}/given' > '${_roots}/given.sorted'
      grep -v '^#' '${CMAKE_SOURCE_DIR}/packaging/appimage/host-libraries.list' | diff -u - '${_roots}/given.sorted'
      echo the list is what both desktops give")
    set_tests_properties(desktop_host_libraries PROPERTIES FIXTURES_REQUIRED kam_desktop_roots LABELS desktop)

    # The shipped program's package (the test variant would need this build's stand-in CA).
    add_custom_target(kam_desktop_appimage ALL DEPENDS ${KAM_APPIMAGE})
    foreach(_suite bookworm trixie)
      add_test(NAME desktop_start_${_suite}
        COMMAND sh -c "exec '${_d}/start-package' $(cat '${_roots}/${_suite}') '${KAM_APPIMAGE}'")
      set_tests_properties(desktop_start_${_suite} PROPERTIES FIXTURES_REQUIRED kam_desktop_roots LABELS desktop
                           TIMEOUT 900)
    endforeach()

    # The package updating itself in each root, as root and as a plain user, through FUSE and
    # from an extracted copy: the package's end-to-end road with WebKitWebDriver, and so the
    # package, started in the root (tests/desktops/in-root), the world outside it. One process
    # each: a road accepts the terms in a home of its own.
    foreach(_suite bookworm trixie)
      foreach(_user root player)
        set(_drivers ${CMAKE_BINARY_DIR}/desktop-drivers/${_suite}-${_user})
        # The root's own driver by its full path: the root sees this machine's /tmp, and a
        # wrapper found there again would start itself.
        file(GENERATE OUTPUT ${_drivers}/WebKitWebDriver
          CONTENT "#!/bin/sh\nexec '${_d}/in-root' \"$(cat '${_roots}/${_suite}')\" ${_user} /usr/bin/WebKitWebDriver \"$@\"\n"
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        foreach(_way ThroughFuse FromAnExtractedCopy)
          add_test(NAME desktop_update_${_suite}_${_user}_${_way}
            COMMAND ${CMAKE_BINARY_DIR}/offline $<TARGET_FILE:package_e2e>
                    --gtest_filter=Package.UpdatesItselfToTheNextPackage${_way})
          set_tests_properties(desktop_update_${_suite}_${_user}_${_way} PROPERTIES
            FIXTURES_REQUIRED kam_desktop_roots LABELS desktop TIMEOUT 900
            ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${_drivers}"
            ENVIRONMENT "KAM_DESKTOP_SHARE=${CMAKE_BINARY_DIR}/standin;KAM_E2E_DESKTOP=${_suite};KAM_E2E_USER=${_user}")
        endforeach()
      endforeach()
    endforeach()

    # The program's HTTP client packed as the launcher is, to ask a stand-in in a root.
    add_executable(kam-desktop-fetch ${_d}/fetch.cpp)
    target_link_libraries(kam-desktop-fetch PRIVATE kam_http)
    set_target_properties(kam-desktop-fetch PROPERTIES BUILD_RPATH "\$ORIGIN/../lib")
    target_link_options(kam-desktop-fetch PRIVATE "LINKER:--disable-new-dtags")
    set(KAM_FETCH_APPIMAGE ${CMAKE_BINARY_DIR}/appimage-test/kam-fetch.AppImage)
    kam_appimage(OUTPUT ${KAM_FETCH_APPIMAGE} PROGRAM kam-desktop-fetch VERSION ${KAM_RELEASE_VERSION})
    add_custom_target(kam_fetch_appimage ALL DEPENDS ${KAM_FETCH_APPIMAGE})
    add_test(NAME desktop_fedora_store
      COMMAND sh -c "exec '${_d}/reach-over-https' $(cat '${_roots}/bookworm') '${KAM_FETCH_APPIMAGE}'")
    set_tests_properties(desktop_fedora_store PROPERTIES FIXTURES_REQUIRED kam_desktop_roots LABELS desktop)
  endif()
endif()
