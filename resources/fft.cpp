/*
 * Both public transforms run the same in-place routine and differ in the sign of the exponent; the
 * inverse then also divides by the size. A size that is zero or no power of two throws before any
 * data is changed.
 */
#include "fft.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace {

// Iterative Cooley-Tukey: bit-reversed order, then log2(N) passes of butterflies.
void transform(std::vector<std::complex<double>>& data, double sign) {
    const std::size_t n = data.size();
    if (n == 0 || (n & (n - 1)) != 0) throw std::invalid_argument("FFT size must be a power of two");
    // j is i with its bits reversed, stepped by carrying from the top bit down. For 8 values, i =
    // 1 gives j = 4 and swaps; i = 4 gives j = 1 and is skipped, or the pair would be swapped
    // back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) j ^= bit;
        j |= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    const double pi = std::acos(-1.0);
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        // The twiddles of this pass, each computed directly: no drift over long passes.
        std::vector<std::complex<double>> twiddle(half);
        for (std::size_t k = 0; k < half; ++k)
            twiddle[k] = std::polar(1.0, sign * 2.0 * pi * static_cast<double>(k) / static_cast<double>(length));
        for (std::size_t start = 0; start < n; start += length) {
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + half] * twiddle[k];
                data[start + k] = even + odd;
                data[start + k + half] = even - odd;
            }
        }
    }
}

}  // namespace

void ForwardFft(std::vector<std::complex<double>>& data) { transform(data, -1.0); }

void InverseFft(std::vector<std::complex<double>>& data) {
    transform(data, 1.0);
    // The size cannot be zero here, as transform has thrown by then.
    const double scale = 1.0 / static_cast<double>(data.size());
    for (auto& value : data) value *= scale;
}
