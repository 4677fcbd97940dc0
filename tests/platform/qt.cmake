# Resources, the noise loops and message boxes, on Qt (offscreen).
add_executable(kestrane_platform_qt_test
  ${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/noise_loop_test.cpp)
target_link_libraries(kestrane_platform_qt_test PRIVATE
  kestrane_platform_qt kestrane_sound kestrane_test_white_noise kestrane_qt_test_main)
set_target_properties(kestrane_platform_qt_test PROPERTIES AUTOMOC OFF AUTORCC OFF)
gtest_discover_tests(kestrane_platform_qt_test PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 60)
