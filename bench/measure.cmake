# The deconvolution beside scipy.signal.fftconvolve (bench/deconvolution.sh runs both).
add_executable(deconvolution_bench ${CMAKE_CURRENT_LIST_DIR}/deconvolution_bench.cpp)
target_link_libraries(deconvolution_bench PRIVATE kestrane_measure)
