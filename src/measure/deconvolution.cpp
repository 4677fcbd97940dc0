#include "measure/deconvolution.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace measure {

namespace {

// FFTW's arrays, aligned as its plans expect: every array given to a plan is
// made here, so any plan of the right length may run on any of them.
struct RealArray {
    explicit RealArray(std::size_t n) : data(static_cast<double*>(fftw_malloc(sizeof(double) * std::max<std::size_t>(n, 1))))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~RealArray() { fftw_free(data); }
    RealArray(const RealArray&) = delete;
    RealArray& operator=(const RealArray&) = delete;
    double* data;
};
struct ComplexArray {
    explicit ComplexArray(std::size_t n)
        : data(static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * std::max<std::size_t>(n, 1))))
    {
        if (!data)
            throw std::bad_alloc();
    }
    ~ComplexArray() { fftw_free(data); }
    ComplexArray(const ComplexArray&) = delete;
    ComplexArray& operator=(const ComplexArray&) = delete;
    fftw_complex* data;
};

// FFTW's planner is not thread-safe: every making and destroying of a plan
// holds this lock. Executing a plan on new arrays (fftw_execute_dft_*) is
// thread-safe and takes none.
std::mutex g_planner;

// One length's plans, made on arrays like those they will run on.
struct PlanPair {
    explicit PlanPair(std::size_t n)
    {
        RealArray real(n);
        ComplexArray bins(n / 2 + 1);
        const int length = static_cast<int>(n);
        std::lock_guard lock(g_planner);
        forward = fftw_plan_dft_r2c_1d(length, real.data, bins.data, FFTW_ESTIMATE);
        backward = fftw_plan_dft_c2r_1d(length, bins.data, real.data, FFTW_ESTIMATE);
        if (!forward || !backward) {
            destroy();
            throw std::bad_alloc();
        }
    }
    ~PlanPair()
    {
        std::lock_guard lock(g_planner);
        destroy();
    }
    PlanPair(const PlanPair&) = delete;
    PlanPair& operator=(const PlanPair&) = delete;
    void destroy()
    {
        if (forward)
            fftw_destroy_plan(forward);
        if (backward)
            fftw_destroy_plan(backward);
    }
    fftw_plan forward = nullptr;   // real n -> n/2+1 bins
    fftw_plan backward = nullptr;  // n/2+1 bins -> real n, unnormalised; destroys its input
};
using Plans = std::shared_ptr<const PlanPair>;

// The plans of the lengths used last, so that measurements of one length
// plan once; a plan of a length no longer used goes when its last user does,
// so the lengths a long session meets do not pile up.
class PlanCache {
public:
    Plans get(std::size_t n)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_recent.begin(); it != m_recent.end(); ++it) {
            if ((*it)->n == n) {
                std::rotate(m_recent.begin(), it, it + 1);
                return m_recent.front()->plans;
            }
        }
        m_recent.insert(m_recent.begin(), std::make_shared<Entry>(Entry{n, std::make_shared<const PlanPair>(n)}));
        if (m_recent.size() > kKept)
            m_recent.pop_back();
        return m_recent.front()->plans;
    }

private:
    static constexpr std::size_t kKept = 8;
    struct Entry {
        std::size_t n;
        Plans plans;
    };
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_recent;  // most recently used first
};

PlanCache& planCache()
{
    static PlanCache cache;
    return cache;
}

}  // namespace

std::size_t fastFftLength(std::size_t n)
{
    if (n <= 1)
        return 1;
    std::size_t best = SIZE_MAX;
    for (std::size_t p2 = 1; p2 < best; p2 *= 2) {
        for (std::size_t p3 = p2; p3 < best; p3 *= 3) {
            std::size_t p5 = p3;
            while (p5 < n)
                p5 *= 5;
            best = std::min(best, p5);
            if (p3 >= n)
                break;
        }
        if (p2 >= n)
            break;
    }
    return best;
}

std::vector<std::complex<double>> realSpectrum(std::span<const double> x, std::size_t n)
{
    const Plans plans = planCache().get(n);
    RealArray real(n);
    ComplexArray bins(n / 2 + 1);
    std::copy(x.begin(), x.end(), real.data);
    std::fill(real.data + x.size(), real.data + n, 0.0);
    fftw_execute_dft_r2c(plans->forward, real.data, bins.data);
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = {bins.data[k][0], bins.data[k][1]};
    return out;
}

struct Deconvolver::Buffers {
    Buffers(std::size_t n) : real(n), bins(n / 2 + 1), filter(n / 2 + 1) {}
    RealArray real;
    ComplexArray bins;
    ComplexArray filter;  // the filter's spectrum, already divided by n
    Plans plans;
};

Deconvolver::Deconvolver(std::span<const double> filter, std::size_t maxInput)
    : m_filterLength(filter.size()),
      m_maxInput(maxInput),
      m_n(fastFftLength(std::max<std::size_t>(1, maxInput + filter.size()) - 1)),
      m_buffers(std::make_unique<Buffers>(m_n))
{
    Buffers& b = *m_buffers;
    b.plans = planCache().get(m_n);
    std::copy(filter.begin(), filter.end(), b.real.data);
    std::fill(b.real.data + filter.size(), b.real.data + m_n, 0.0);
    fftw_execute_dft_r2c(b.plans->forward, b.real.data, b.filter.data);
    // The inverse transform is unnormalised: fold its 1/n into the filter once.
    const double scale = 1.0 / static_cast<double>(m_n);
    for (std::size_t k = 0; k < m_n / 2 + 1; ++k) {
        b.filter.data[k][0] *= scale;
        b.filter.data[k][1] *= scale;
    }
}

Deconvolver::~Deconvolver() = default;

void Deconvolver::run(std::span<const double> input, std::vector<double>& out)
{
    if (input.empty() || m_filterLength == 0) {
        out.clear();
        return;
    }
    const std::size_t used = std::min(input.size(), m_maxInput);
    Buffers& b = *m_buffers;
    std::copy(input.begin(), input.begin() + used, b.real.data);
    std::fill(b.real.data + used, b.real.data + m_n, 0.0);
    fftw_execute_dft_r2c(b.plans->forward, b.real.data, b.bins.data);
    for (std::size_t k = 0; k < m_n / 2 + 1; ++k) {
        const double re = b.bins.data[k][0] * b.filter.data[k][0] - b.bins.data[k][1] * b.filter.data[k][1];
        const double im = b.bins.data[k][0] * b.filter.data[k][1] + b.bins.data[k][1] * b.filter.data[k][0];
        b.bins.data[k][0] = re;
        b.bins.data[k][1] = im;
    }
    fftw_execute_dft_c2r(b.plans->backward, b.bins.data, b.real.data);
    out.assign(b.real.data, b.real.data + used + m_filterLength - 1);
}

std::vector<double> convolve(std::span<const double> a, std::span<const double> b)
{
    if (a.empty() || b.empty())
        return {};
    Deconvolver d(b, a.size());
    std::vector<double> out;
    d.run(a, out);
    return out;
}

}  // namespace measure
