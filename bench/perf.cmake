# The program as a user meets it, timed beside reference programs by
# bench/perf.sh: perf_probe drives the window through XTest and listens at
# the private sound server's null sink; perf_window is the bare Qt window it
# compares start-up and memory with. Needs Qt and Xlib; not run by ctest.
if(KESTRANE_QT)
  find_package(X11)
  if(X11_FOUND)
    add_executable(perf_probe ${CMAKE_CURRENT_LIST_DIR}/perf_probe.cpp ${PROJECT_SOURCE_DIR}/tests/platform/wave_monitor.cpp
      ${PROJECT_SOURCE_DIR}/tests/support/child_process.cpp ${PROJECT_SOURCE_DIR}/tests/support/test_sink.cpp)
    target_include_directories(perf_probe PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(perf_probe PRIVATE kestrane_dsp X11::X11 Threads::Threads ${CMAKE_DL_LIBS})
    add_executable(perf_window ${CMAKE_CURRENT_LIST_DIR}/perf_window.cpp)
    target_link_libraries(perf_window PRIVATE Qt6::Widgets)
  else()
    message(STATUS "Xlib not found: perf_probe is not built")
  endif()
endif()
# The UI thread's longest block by the device, on the real device (perf.sh);
# GLib's poll hook shows when the thread sleeps in its event loop.
if(KESTRANE_QT)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(GLIB IMPORTED_TARGET glib-2.0)
  endif()
  if(GLIB_FOUND)
    add_executable(ui_block ${CMAKE_CURRENT_LIST_DIR}/ui_block.cpp)
    target_link_libraries(ui_block PRIVATE kestrane_app PkgConfig::GLIB)
  else()
    message(STATUS "GLib not found: ui_block is not built")
  endif()
endif()
