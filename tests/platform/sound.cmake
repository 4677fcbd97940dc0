# The Qt-free sound services: noise image, WAVE parser, global memory, and the
# player against the private sound server.

# The generators of the noise resources, for comparing against what they make.
add_library(kestrane_test_white_noise STATIC ${PROJECT_SOURCE_DIR}/resources/white_noise_image.cpp
  ${PROJECT_SOURCE_DIR}/resources/pink_noise_image.cpp ${PROJECT_SOURCE_DIR}/resources/fft.cpp)
target_include_directories(kestrane_test_white_noise PUBLIC ${PROJECT_SOURCE_DIR}/resources)
target_link_libraries(kestrane_test_white_noise PUBLIC kestrane_dsp)
set_target_properties(kestrane_test_white_noise PROPERTIES AUTOMOC OFF AUTORCC OFF)

add_executable(kestrane_sound_test
  ${CMAKE_CURRENT_LIST_DIR}/white_noise_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pink_noise_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/global_memory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_player_test.cpp)
target_link_libraries(kestrane_sound_test PRIVATE kestrane_sound kestrane_test_white_noise GTest::gtest_main)
set_target_properties(kestrane_sound_test PROPERTIES AUTOMOC OFF AUTORCC OFF)
gtest_discover_tests(kestrane_sound_test)

# Needs the private sound server (scripts/sound-server.sh) and parec/pacat.
add_executable(kestrane_sound_audio_test
  ${CMAKE_CURRENT_LIST_DIR}/sound_player_audio_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_server_clients.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_monitor.cpp)
target_link_libraries(kestrane_sound_audio_test PRIVATE kestrane_sound kestrane_test_white_noise kestrane_test_support
  GTest::gtest_main)
set_target_properties(kestrane_sound_audio_test PROPERTIES AUTOMOC OFF AUTORCC OFF)
gtest_discover_tests(kestrane_sound_audio_test PROPERTIES LABELS audio TIMEOUT 60)

# No server.
add_executable(kestrane_sound_no_server_test ${CMAKE_CURRENT_LIST_DIR}/sound_player_no_server_test.cpp)
target_link_libraries(kestrane_sound_no_server_test PRIVATE kestrane_sound kestrane_test_white_noise GTest::gtest_main)
set_target_properties(kestrane_sound_no_server_test PROPERTIES AUTOMOC OFF AUTORCC OFF)
add_test(NAME SoundPlayerWithoutServer.ReturnsFalseAtOnce COMMAND kestrane_sound_no_server_test)
set_tests_properties(SoundPlayerWithoutServer.ReturnsFalseAtOnce PROPERTIES
  TIMEOUT 60
  ENVIRONMENT "PULSE_SERVER=unix:/nonexistent/kestrane-no-server/native")
