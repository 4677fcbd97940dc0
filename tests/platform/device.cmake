# Tests of the wave-out device layer: device_tests (the core and the virtual
# sink, no sound server) and audio_path_tests (the sound server's device against the
# private sound server; scripts/test.sh starts it).
add_library(kestrane_wave_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wave_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_monitor.cpp
)
target_include_directories(kestrane_wave_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrane_wave_test_support PUBLIC kestrane_device Threads::Threads)

add_executable(device_tests
  ${CMAKE_CURRENT_LIST_DIR}/wave_device_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_device_core_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_autospawn_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_devices_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speakers_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_buffer_test.cpp
)
target_link_libraries(device_tests PRIVATE kestrane_wave_test_support GTest::gtest_main)
gtest_discover_tests(device_tests)

add_executable(audio_path_tests
  ${CMAKE_CURRENT_LIST_DIR}/wave_audio_path_test.cpp
)
target_compile_definitions(audio_path_tests PRIVATE KESTRANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(audio_path_tests PRIVATE kestrane_wave_test_support GTest::gtest_main)
gtest_discover_tests(audio_path_tests PROPERTIES LABELS audio TIMEOUT 300)

# Output device choice against the private sound server with a second null
# sink it loads and unloads with pactl.
add_executable(output_device_audio_tests
  ${CMAKE_CURRENT_LIST_DIR}/output_device_audio_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speaker_audio_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/second_sink.cpp
)
target_link_libraries(output_device_audio_tests PRIVATE kestrane_wave_test_support kestrane_sound kestrane_dsp
  GTest::gtest_main)
set_target_properties(output_device_audio_tests PROPERTIES AUTOMOC OFF AUTORCC OFF)
gtest_discover_tests(output_device_audio_tests PROPERTIES LABELS audio TIMEOUT 60)

# The measurement's float streams against the private sound server; Qt-free,
# so that the ThreadSanitizer build runs their callbacks.
add_executable(float_stream_audio_tests
  ${CMAKE_CURRENT_LIST_DIR}/float_stream_audio_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/second_sink.cpp
)
target_compile_definitions(float_stream_audio_tests PRIVATE KESTRANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_include_directories(float_stream_audio_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(float_stream_audio_tests PRIVATE kestrane_wave_test_support GTest::gtest_main)
gtest_discover_tests(float_stream_audio_tests PROPERTIES LABELS audio TIMEOUT 120)

# The connection's close at exit, each test a process of its own with a sound
# server of its own that it kills, restarts and stops; Qt-free, so that the
# ThreadSanitizer build runs the close too, and the AddressSanitizer build
# checks for leaks at the close, excusing no library's (no suppressions).
add_executable(connection_close_tests
  ${CMAKE_CURRENT_LIST_DIR}/connection_close_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/second_sink.cpp
)
target_compile_definitions(connection_close_tests PRIVATE KESTRANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_include_directories(connection_close_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(connection_close_tests PRIVATE kestrane_wave_test_support GTest::gtest_main)
gtest_discover_tests(connection_close_tests PROPERTIES LABELS audio TIMEOUT 120 ENVIRONMENT "LSAN_OPTIONS=")
