# Resources, the noise loops and message boxes, on Qt.
add_library(kestrane_platform_qt STATIC
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_loop.cpp)
target_include_directories(kestrane_platform_qt PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrane_platform_qt PUBLIC Qt6::Widgets PUBLIC kestrane_dsp PRIVATE kestrane_resources kestrane_noise kestrane_sound)
set_target_properties(kestrane_platform_qt PROPERTIES AUTOMOC OFF AUTORCC OFF)
