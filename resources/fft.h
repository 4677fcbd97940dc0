// A radix-2 fast Fourier transform, in place, for the noise generator and the
// measurements of its tests. Pure; any thread.
#pragma once

#include <complex>
#include <vector>

// Transforms `data` in place; its size must be a power of two (1 included).
// Forward: X[k] = sum x[n] e^(-2 pi i k n / N). Inverse: x[n] = (1/N) sum
// X[k] e^(+2 pi i k n / N), so Inverse(Forward(x)) gives x back.
void ForwardFft(std::vector<std::complex<double>>& data);
void InverseFft(std::vector<std::complex<double>>& data);
