cc_unit_test(device-graphics-tests SOURCES graphics_test.cpp surface_test.cpp headless_render_test.cpp
  LIBS device drawcalls PkgConfig::STB)
