# Resources, the noise loops and message boxes, on Qt (offscreen).
add_executable(kestrane_platform_qt_test
  ${CMAKE_CURRENT_LIST_DIR}/qt_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_loop_test.cpp)
target_link_libraries(kestrane_platform_qt_test PRIVATE
  kestrane_platform_qt kestrane_sound kestrane_test_white_noise GTest::gtest)
set_target_properties(kestrane_platform_qt_test PROPERTIES AUTOMOC OFF AUTORCC OFF)
gtest_discover_tests(kestrane_platform_qt_test PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)

# The speaker walk (the player's, on Qt) on the private server's 6-channel sink.
add_executable(speaker_walk_audio_tests ${CMAKE_CURRENT_LIST_DIR}/speaker_walk_audio_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/second_sink.cpp)
target_link_libraries(speaker_walk_audio_tests PRIVATE kestrane_wave_test_support kestrane_sound kestrane_dsp kestrane_player
  GTest::gtest_main)
set_target_properties(speaker_walk_audio_tests PROPERTIES AUTOMOC OFF AUTORCC OFF)
gtest_discover_tests(speaker_walk_audio_tests PROPERTIES LABELS audio TIMEOUT 60)
