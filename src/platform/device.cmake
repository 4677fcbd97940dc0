# The wave-out device layer: one device core, the sound server's sink and the
# virtual sink for tests, and the one connection to the sound server (libpulse
# on its threaded main loop). No Qt.
add_library(kestrane_device STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wave_out.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_device_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pulse_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pulse_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virtual_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pulse_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/float_streams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speakers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_names.cpp
)
target_include_directories(kestrane_device PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrane_device PUBLIC Threads::Threads PRIVATE PkgConfig::LIBPULSE kestrane_text)
