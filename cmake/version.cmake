# The one version: the project version, or KAM_VERSION in its place (a second release built
# from the same tree, e.g. a package to update to). Only src/shell/core/version.cpp is compiled with
# it, so another version rebuilds one file.
set(KAM_VERSION "" CACHE STRING "release version to build instead of the project version (empty: the project version)")
if(KAM_VERSION)
  set(KAM_RELEASE_VERSION ${KAM_VERSION})
else()
  set(KAM_RELEASE_VERSION ${PROJECT_VERSION})
endif()
if(NOT KAM_RELEASE_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "KAM_VERSION \"${KAM_RELEASE_VERSION}\" is not a semantic version (such as 1.2.3)")
endif()
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/shell/core/version.cpp
  PROPERTIES COMPILE_DEFINITIONS "KAM_VERSION=\"${KAM_RELEASE_VERSION}\"")

# The page's package files carry the project version too (npm wants one); they are sources,
# so the build checks them instead of rewriting them.
foreach(_file package.json package-lock.json)
  file(READ ${CMAKE_SOURCE_DIR}/web/${_file} _doc)
  string(JSON _page_version GET "${_doc}" version)
  if(NOT _page_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "web/${_file} says version ${_page_version}, the project is ${PROJECT_VERSION}: "
                        "set it with `cd web && npm version --no-git-tag-version ${PROJECT_VERSION}`")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/package.json ${CMAKE_SOURCE_DIR}/web/package-lock.json)
