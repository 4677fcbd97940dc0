#include "dsp/vector_state.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace {
// Built for AVX, called only where the processor and the kernel have it.
__attribute__((target("avx"))) void zeroUpper() { _mm256_zeroupper(); }
}  // namespace

void ClearUpperVectorState() {
    // libgcc's check covers the kernel saving the registers too (XGETBV).
    static const bool avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx") != 0);
    if (avx) zeroUpper();
}
#else
void ClearUpperVectorState() {}
#endif
