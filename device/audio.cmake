# The sound device: OpenAL (OpenAL Soft) with the WAV and Ogg Vorbis loaders; stb_vorbis comes from libstb.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
target_sources(device PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wavloader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/oggloader.cpp)
target_link_libraries(device PUBLIC PkgConfig::OPENAL PRIVATE PkgConfig::STB)
