# The looping sound player and its WAVE image parser, with global memory: the
# Qt-free platform services beside the wave-out device.
add_library(kestrane_sound STATIC
  ${CMAKE_CURRENT_LIST_DIR}/global_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_player.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_failure.cpp)
target_include_directories(kestrane_sound PUBLIC ${PROJECT_SOURCE_DIR}/src)
# kestrane_device: the player plays on a wave-out device of its own.
target_link_libraries(kestrane_sound PUBLIC kestrane_device Threads::Threads)
set_target_properties(kestrane_sound PROPERTIES AUTOMOC OFF AUTORCC OFF)
