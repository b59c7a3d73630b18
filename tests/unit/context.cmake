kam_test(context_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/context_test.cpp
  LIBS kam_context OpenSSL::Crypto)
target_compile_definitions(context_unit PRIVATE
  KAM_WEB_DIST="${KAM_WEB_DIST}" KAM_ICON_PNG="${CMAKE_SOURCE_DIR}/icons/32x32.png"
  KAM_PALETTE_CSS="${CMAKE_SOURCE_DIR}/web/src/styles/palette.css")
kam_test(embed_tool_unit unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/embed_tool_test.cpp
  LIBS kam_runtime)
target_compile_definitions(embed_tool_unit PRIVATE
  KAM_EMBED_TOOL="$<TARGET_FILE:kam-embed-files>" KAM_ICON_PNG="${CMAKE_SOURCE_DIR}/icons/32x32.png")
add_dependencies(embed_tool_unit kam-embed-files)
