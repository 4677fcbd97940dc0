/*
 * Checks FFT-based convolution, the real spectrum and the choice of transform length against slow
 * calculations written straight from their definitions. Most tests draw repeatable noise, run it
 * through the library and through a direct sum, compare the sizes and then compare sample by
 * sample to 1e-9. The later tests reuse one Deconvolver for several recordings, hold one while
 * other lengths are processed, and convolve from four threads at once.
 */
#include "measure/deconvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>

using namespace measure;

namespace {

// The generator is seeded on each call, so equal arguments give equal samples and a failure can be
// repeated. Different seeds keep two operands unrelated.
std::vector<double> noise(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(gen);
    return v;
}

// Both inputs must be non-empty. Sizes 0 and 4 would give three zeros here where convolve is
// expected to return nothing, so the empty case is tested without this function.
std::vector<double> directConvolution(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> y(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            y[i + j] += a[i] * b[j];
    return y;
}

TEST(FastFftLength, IsTheSmallestLengthOfTwosThreesAndFives)
{
    struct Case {
        std::size_t n, expected;
    };
    // 864001 lies just past 864000 = 2^8·3^3·5^3, and the next length that qualifies is 874800 =
    // 2^4·3^7·5^2. Zero is expected to give 1, a usable length.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{7, 8}, Case{11, 12}, Case{13, 15}, Case{17, 18},
                         Case{97, 100}, Case{1025, 1080}, Case{864001, 874800}})
        EXPECT_EQ(fastFftLength(c.n), c.expected) << c.n;
    for (std::size_t n = 1; n < 5000; ++n) {
        const std::size_t m = fastFftLength(n);
        ASSERT_GE(m, n);
        // Dividing out every 2, 3 and 5 leaves 1 only if there was no other prime factor: 15
        // leaves 1, 14 leaves 7.
        std::size_t r = m;
        for (std::size_t p : {2, 3, 5})
            while (r % p == 0)
                r /= p;
        ASSERT_EQ(r, 1u) << n;
        // Each length skipped must have another factor. For n = 13 and m = 15 these are 13 and 14.
        // Since n starts at 1, k is never 0, which would keep the division loop running for ever.
        for (std::size_t k = n; k < m; ++k) {
            std::size_t q = k;
            for (std::size_t p : {2, 3, 5})
                while (q % p == 0)
                    q /= p;
            ASSERT_NE(q, 1u) << k << " is smaller and fast, for " << n;
        }
    }
}

TEST(Convolution, MatchesTheDirectSum)
{
    struct Case {
        std::size_t a, b;
    };
    // 300 and 301 give 600 samples, itself a product of twos, threes and fives; 1000 and 37 give
    // 1036 = 4·7·37, which is not.
    for (const Case c : {Case{1, 1}, Case{1, 9}, Case{17, 5}, Case{300, 301}, Case{1000, 37}}) {
        const auto a = noise(c.a, 1);
        const auto b = noise(c.b, 2);
        const auto fast = convolve(a, b);
        const auto slow = directConvolution(a, b);
        ASSERT_EQ(fast.size(), slow.size());
        for (std::size_t i = 0; i < slow.size(); ++i)
            ASSERT_NEAR(fast[i], slow[i], 1e-9) << c.a << "x" << c.b << " at " << i;
    }
    EXPECT_TRUE(convolve({}, noise(4, 3)).empty());
}

TEST(Convolution, ADeconvolverServesRecordingsShorterThanItsLongest)
{
    const auto filter = noise(50, 4);
    Deconvolver d(filter, 400);
    std::vector<double> out;
    // The same output vector goes from longest to shortest, so run has to shrink it: 449, 172,
    // then 50 samples. Leftovers of an earlier result would show in the size.
    for (std::size_t n : {400u, 123u, 1u}) {
        const auto x = noise(n, static_cast<unsigned>(n));
        d.run(x, out);
        const auto slow = directConvolution(x, filter);
        ASSERT_EQ(out.size(), slow.size());
        for (std::size_t i = 0; i < slow.size(); ++i)
            ASSERT_NEAR(out[i], slow[i], 1e-9) << n;
    }
}

TEST(Convolution, ADeconvolverKeepsItsPlansWhileManyOtherLengthsComeAndGo)
{
    const auto filter = noise(40, 8);
    Deconvolver held(filter, 211);
    // Thirty lengths, from 1000 to 29913, are convolved between making the held object and using
    // it; their results don't matter.
    for (std::size_t len = 1000; len < 30000; len += 997)
        convolve(noise(len, 9), filter);
    const auto x = noise(211, 10);
    std::vector<double> out;
    held.run(x, out);
    const auto slow = directConvolution(x, filter);
    ASSERT_EQ(out.size(), slow.size());
    for (std::size_t i = 0; i < slow.size(); ++i)
        ASSERT_NEAR(out[i], slow[i], 1e-9) << i;
}

TEST(RealSpectrum, MatchesTheDirectTransform)
{
    const auto x = noise(45, 5);
    // Longer than the 45 samples, so the rest counts as zeros and the direct sum can stop at the
    // end of x. Real input needs only bins 0 to 30, as the others are their conjugates.
    const std::size_t n = 60;
    const auto s = realSpectrum(x, n);
    ASSERT_EQ(s.size(), n / 2 + 1);
    for (std::size_t k = 0; k < s.size(); ++k) {
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
            sum += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * i) / n);
        EXPECT_NEAR(s[k].real(), sum.real(), 1e-9) << k;
        EXPECT_NEAR(s[k].imag(), sum.imag(), 1e-9) << k;
    }
}

TEST(Convolution, RunsOnSeveralThreadsAtOnce)
{
    // Plans are made on first use by whichever thread comes first: lengths
    // new to the process, asked for by four threads together.
    std::vector<std::thread> threads;
    // One counter for each thread, so the increments don't race.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            // The threads take interleaved lengths: 700, 704 and on for the first, 701, 705 and on
            // for the second. Their first results, 730 to 733 samples, all round up to 750 under
            // fastFftLength.
            for (std::size_t len = 700 + t; len < 760; len += 4) {
                const auto a = noise(len, static_cast<unsigned>(len));
                const auto b = noise(31, 7);
                const auto fast = convolve(a, b);
                const auto slow = directConvolution(a, b);
                for (std::size_t i = 0; i < slow.size(); ++i)
                    if (std::abs(fast[i] - slow[i]) > 1e-9)
                        ++failures[t];
            }
        });
    }
    // Joining first makes the counters safe to read and keeps failures alive while the threads
    // refer to it.
    for (auto& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

}  // namespace
