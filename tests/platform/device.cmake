# Tests of the wave-out device layer: device_tests (the core and the virtual
# sink, no sound server) and audio_path_tests (the sound server's device against the
# private sound server; scripts/test.sh starts it).
add_library(kestrane_wave_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wave_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_monitor.cpp
)
target_include_directories(kestrane_wave_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kestrane_wave_test_support PUBLIC kestrane_device kestrane_test_support)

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

# A Qt-free audio test of NAME_test.cpp against the private sound server,
# with a second sink of its own; further arguments are ctest properties.
function(kestrane_server_test name)
  add_executable(${name}_tests
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}_test.cpp
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/second_sink.cpp)
  target_link_libraries(${name}_tests PRIVATE kestrane_wave_test_support GTest::gtest_main)
  gtest_discover_tests(${name}_tests PROPERTIES LABELS audio TIMEOUT 120 ${ARGN})
endfunction()

# The measurement's float streams against the private sound server; Qt-free,
# so that the ThreadSanitizer build runs their callbacks.
kestrane_server_test(float_stream_audio)

# The connection's close at exit, each test a process of its own with a sound
# server of its own that it kills, restarts and stops; Qt-free, so that the
# ThreadSanitizer build runs the close too, and the AddressSanitizer build
# checks for leaks at the close, excusing no library's (no suppressions).
kestrane_server_test(connection_close ENVIRONMENT "LSAN_OPTIONS=")
