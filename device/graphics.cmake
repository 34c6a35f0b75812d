# The render device: batched OpenGL 1.x renderer and surfaces.
find_package(OpenGL REQUIRED)
target_sources(device PRIVATE ${CMAKE_CURRENT_LIST_DIR}/graphics.cpp ${CMAKE_CURRENT_LIST_DIR}/surface.cpp)
target_link_libraries(device PUBLIC OpenGL::GL)
