# Writes bridge.js into a C++ source as a raw string literal.
# Usage: cmake -DINPUT=<bridge.js> -DOUTPUT=<file.cpp> -P bridge_embed.cmake
file(READ "${INPUT}" source)
string(FIND "${source}" ")calvex_bridge\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "bridge.js contains the literal's closing delimiter")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from bridge.js.\n#include \"shell/ipc/bridge_script.hpp\"\n\nnamespace calvex::shell {\n\nstd::string_view bridge_source() {\n  static constexpr std::string_view source = R\"calvex_bridge(${source})calvex_bridge\";\n  return source;\n}\n\n}  // namespace calvex::shell\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
