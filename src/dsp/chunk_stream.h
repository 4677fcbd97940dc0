// The streaming engine: the state of a run between chunks and the verbs that
// drive it. A streamed signal (Slow, Manual, No sweep) goes chunk by chunk:
// what each chunk holds (tone or half-octave marker), the plan of the chunk
// after it (next list entry, pending manual step) and the count of chunks
// queued and returned; a looping one (the fast sweeps) is rendered once. The
// window drives it from its device messages and a file export drives it in a
// loop, so both produce the same samples. Pure; no Qt. One thread at a time
// (the window's: the UI thread).
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/signal.h"

// What the choices in force say about the next chunk; read afresh at every
// call, as the window's choices may change between chunks.
struct StreamChoices {
    speeds speed = fast_smooth;
    modes log_lin = logarithmic;
    bool do_markers = false;
    std::int32_t slow_sweep_chunks = kSlowSweepChunks;
};

class ChunkStream {
public:
    // ---- Starting a run ----
    // A new run: phases at 0, nothing written or returned.
    void rewind();
    // A looping run: renders the fast sweep of `speed` at `rate` into `buffer`
    // (buffer_bytes samples: BufferSamples(rate)) and keeps its step, ratio,
    // last frequencies and rate. Returns the loop's frames, 0 when nothing
    // could be rendered.
    std::int32_t renderLoop(speeds speed, modes log_lin, std::int32_t f_min, std::int32_t f_max,
                            PSineTable left_sine_table, PSineTable right_sine_table, PBuffer buffer,
                            std::int32_t buffer_bytes, std::int32_t rate = kSampleRate);
    // A streamed run: takes a usable plan: its rate, ratios, steps, first frequencies,
    // the slow sweep's list and the first band. For Manual the caller then
    // sets fl and fr from its sliders and calls holdBand().
    void takePlan(const StreamPlan& plan);
    // Both bands := that of fl, so that no marker precedes the first chunk.
    void holdBand();
    // Frees the slow sweep's list: the run has ended.
    void releaseList();

    // ---- Steering, at any time ----
    // The manual sliders and the chirp: the frequency of the next chunk [Hz].
    void setLeftFrequency(double frequency);
    void setRightFrequency(double frequency);
    // Page Up / Page Down: one step after the next chunk (Manual); holding
    // cancels a step asked for.
    void askStep(directions step);

    // ---- Chunk by chunk ----
    // What fillChunk wrote.
    enum class Chunk { none, tone, marker };
    // Fills `frames` frames of `buffer` with the next chunk, unless `shutoff`
    // or the slow sweep is all written (then nothing, and none). A marker is
    // silence in place of the first slow chunk of a new band (its fl is the
    // frequency it replaces); a tone renders fl and fr from the two tables,
    // carrying the phases on at the run's rate. Sets last_f. Call chunkQueued() once the chunk
    // is on its way.
    Chunk fillChunk(const StreamChoices& choices, PSineTable left_sine_table, PSineTable right_sine_table,
                    PBuffer buffer, std::int32_t frames, bool shutoff);
    // fillChunk in double precision: the same chunk, phases and markers, each
    // tone a double-precision sine at `left_peak` and `right_peak` [full scale]
    // (high_resolution.h) into `frames` frames of doubles.
    Chunk fillChunk(const StreamChoices& choices, double left_peak, double right_peak, double* buffer,
                    std::int32_t frames, bool shutoff);
    // Counts the chunk just filled and plans the one after it: the next list
    // entry and its band (slow), a pending step once (manual), nothing (no sweep).
    void chunkQueued(const StreamChoices& choices);

    // What the window does with a buffer handed back.
    enum class Returned { nothing, refill, runOver };
    // Counts a returned chunk (streamed speeds only). refill: another chunk is
    // still queued, show last_f and fill this buffer again; runOver: every
    // chunk has come back, the run ends; nothing: a looping run, or a stop.
    Returned bufferReturned(speeds speed, bool shutoff);

    // ---- Read-outs ----
    std::int32_t rate() const { return m_rate; }  // [frames/s] the run's output rate
    double fl() const { return m_fl; }          // [Hz] left frequency of the next chunk
    double fr() const { return m_fr; }          // [Hz] right frequency of the next chunk
    double last_f() const { return m_last_f; }  // [Hz] left frequency of the chunk rendered last
    double f_ratio() const { return m_f_ratio; }
    double f_inv_ratio() const { return m_f_inv_ratio; }
    double f_step() const { return m_f_step; }  // [Hz]
    directions direction() const { return m_direction; }
    std::uint32_t left_angle() const { return m_left_angle; }   // [2^-30 period]
    std::uint32_t right_angle() const { return m_right_angle; }  // [2^-30 period]
    std::int32_t buffers_written() const { return m_buffers_written; }
    std::int32_t buffers_played() const { return m_buffers_played; }
    bool all_written() const { return m_all_written; }
    std::int32_t current_octave() const { return m_current_octave; }
    std::int32_t next_octave() const { return m_next_octave; }
    // [Hz] the slow sweep's list, null when there is none; listLength() entries.
    const double* chunk_freq() const { return m_chunk_freq.get(); }
    std::int32_t listLength() const { return m_listLength; }

private:
    template <typename Tones>
    Chunk fill(const StreamChoices& choices, const Tones& tones, std::int32_t frames, bool shutoff);

    std::int32_t m_rate = kSampleRate;  // [frames/s] from the plan or the loop
    double m_fl = 0.0;
    double m_fr = 0.0;
    double m_last_f = 0.0;
    double m_f_ratio = 0.0;      // one logarithmic step (slow chunk, manual step up)
    double m_f_inv_ratio = 0.0;  // one logarithmic manual step down
    double m_f_step = 0.0;       // [Hz] one linear step
    directions m_direction = up;  // pending manual step, carried out once after a chunk
    std::uint32_t m_left_angle = 0;   // carried from chunk to chunk
    std::uint32_t m_right_angle = 0;
    std::int32_t m_buffers_written = 0;  // chunks rendered (queued) in this run
    std::int32_t m_buffers_played = 0;   // chunks handed back in this run
    bool m_all_written = false;          // the slow sweep's last chunk has been rendered
    std::int32_t m_current_octave = 0;   // band at the last marker, or of the first chunk
    std::int32_t m_next_octave = 0;      // band of the next chunk
    std::unique_ptr<double[]> m_chunk_freq;  // slow sweep only
    std::int32_t m_listLength = 0;           // entries of m_chunk_freq
};
