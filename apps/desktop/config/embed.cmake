# Compiles the build configuration, the command table and the page scripts
# into the shell, so the running application reads no configuration file.
set(HARBEX_EMBEDDED_FILES
  "${CMAKE_CURRENT_LIST_DIR}/app.json"
  "${CMAKE_CURRENT_LIST_DIR}/commands.json"
  "${CMAKE_CURRENT_LIST_DIR}/icons/128x128.png"
  "${CMAKE_CURRENT_LIST_DIR}/../src/shell/bridge.js"
  "${CMAKE_CURRENT_LIST_DIR}/../src/shell/relay.js")
set(HARBEX_EMBEDDED_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/harbex_embedded.cpp")
add_custom_command(
  OUTPUT "${HARBEX_EMBEDDED_SOURCE}"
  COMMAND "${CMAKE_COMMAND}" "-DOUT=${HARBEX_EMBEDDED_SOURCE}" "-DFILES=${HARBEX_EMBEDDED_FILES}"
          -P "${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake"
  DEPENDS ${HARBEX_EMBEDDED_FILES} "${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake"
  COMMENT "Embedding the shell configuration"
  VERBATIM)
target_sources(harbex_shell PRIVATE "${HARBEX_EMBEDDED_SOURCE}")
