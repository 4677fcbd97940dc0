// Deconvolution of a recording by the sweep's inverse filter: the linear
// convolution of the two, through FFTW in double precision. No Qt.
//
// Threads: any thread; several Deconvolvers may run at once on different
// threads. FFTW plans are made once per transform length and shared by the
// whole process, kept for the last few lengths used and for as long as a
// Deconvolver holds them; their making is serialised (FFTW's planner is not
// thread-safe), executing them is not.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace measure {

// The smallest n' >= n whose only prime factors are 2, 3 and 5: lengths FFTW
// transforms fastest.
std::size_t fastFftLength(std::size_t n);

// The full linear convolution of a and b (a.size() + b.size() - 1 samples;
// empty when either is). Convenience for one-off use.
std::vector<double> convolve(std::span<const double> a, std::span<const double> b);

// The spectrum of a real signal zero-padded to n (n/2 + 1 bins, bin k at
// k·rate/n). n >= x.size().
std::vector<std::complex<double>> realSpectrum(std::span<const double> x, std::size_t n);

// Holds one filter's spectrum for recordings of up to a given length, so
// that each deconvolution costs one forward and one inverse transform.
class Deconvolver {
public:
    // filter: the inverse filter; maxInput [samples]: the longest recording it
    // will be given.
    Deconvolver(std::span<const double> filter, std::size_t maxInput);
    ~Deconvolver();
    Deconvolver(const Deconvolver&) = delete;
    Deconvolver& operator=(const Deconvolver&) = delete;

    // The linear convolution of input (at most maxInput samples) with the
    // filter: input.size() + filter.size() - 1 samples, written to out.
    void run(std::span<const double> input, std::vector<double>& out);
    std::size_t filterLength() const { return m_filterLength; }
    std::size_t fftLength() const { return m_n; }

private:
    struct Buffers;
    std::size_t m_filterLength;
    std::size_t m_maxInput;
    std::size_t m_n;
    std::unique_ptr<Buffers> m_buffers;
};

}  // namespace measure
