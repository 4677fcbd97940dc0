# The wave-out device layer: one device core, the cubeb sink and the virtual
# sink for tests, and the audio backend (the one cubeb context and its
# thread). No Qt. dlsym: see pa_stream_connect_playback in audio_backend.cpp.
add_library(kestrane_device STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wave_out.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wave_device_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cubeb_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virtual_sink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_backend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speakers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_names.cpp
)
target_include_directories(kestrane_device PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrane_device PUBLIC cubeb::cubeb Threads::Threads ${CMAKE_DL_LIBS} PRIVATE kestrane_text)
