# Signal-core benchmarks: the renderer and the fast-sweep loop beside a
# memset of the same bytes, the floor any renderer could reach.
add_executable(dsp_bench ${CMAKE_CURRENT_LIST_DIR}/dsp_bench.cpp)
target_link_libraries(dsp_bench PRIVATE kestrane_dsp benchmark::benchmark)

# The pink noise loop made at an output rate (the generators are built with the resources).
if(TARGET kestrane_noise)
  add_executable(noise_bench ${CMAKE_CURRENT_LIST_DIR}/noise_bench.cpp)
  target_link_libraries(noise_bench PRIVATE kestrane_noise benchmark::benchmark)
endif()

# An hour exported at 24 bits against 16, as a ratio (needs the Qt build).
if(TARGET kestrane_app)
  add_executable(export_bench ${CMAKE_CURRENT_LIST_DIR}/export_bench.cpp)
  target_link_libraries(export_bench PRIVATE kestrane_app benchmark::benchmark)
endif()
