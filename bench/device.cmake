# The wave-out device against the private sound server, beside pacat: open to
# first frame heard, reset to close. Needs PULSE_SERVER; not run by ctest.
add_executable(device_bench
  ${CMAKE_CURRENT_LIST_DIR}/device_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/wave_monitor.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/wave_test_support.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/test_sink.cpp
)
target_include_directories(device_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(device_bench PRIVATE kestrane_device benchmark::benchmark Threads::Threads)
