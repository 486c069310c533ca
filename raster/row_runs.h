// Runs of page rows that dots of one value cover, gathered so that each
// page row is written once: the triangles of a strip share their edges and
// the 4 x 4 blocks of neighbouring rows share three of their rows. Every
// pixel takes the same value, so joining the runs leaves the page as
// writing them one by one would.
#pragma once

#include <atil.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

class Row_Runs {
public:
    // Gathers for page rows first_row to last_row; a run of another row is
    // written at once. A run added at a row covers `depth` rows from it
    // down (the 4 x 4 blocks: 4), none past page row `bottom`; it is kept
    // once, under its first row, and joined with the runs above it when
    // written.
    void start(Atil::ImageContext* context, std::uint32_t value, int first_row, int last_row, int depth = 1,
               int bottom = INT_MAX)
    {
        // Gathering only once the storage is had.
        m_runs.assign(std::size_t(std::max(last_row - first_row + 1, 0)), Run{});
        m_context = context;
        m_value = value;
        m_first_row = first_row;
        m_depth = std::clamp(depth, 1, kMaxDepth);
        m_bottom = bottom;
    }
    // Storage for the gathering of `rows` rows, so that a later start for
    // no more rows needs no memory.
    void reserve(int rows) { m_runs.reserve(std::size_t(std::max(rows, 0))); }
    bool gathering() const { return m_context != nullptr; }
    std::uint32_t value() const { return m_value; }

    // Columns first to last of page row `row` and the depth - 1 rows below.
    void add(int row, int first, int last)
    {
        const auto index = static_cast<std::size_t>(static_cast<unsigned>(row - m_first_row));
        if (index < m_runs.size()) {
            Run& run = m_runs[index];
            if (run.empty()) {
                run = Run{first, last};
                return;
            }
            if (first <= run.last + 1 && last + 1 >= run.first) {
                run.first = std::min(run.first, first);
                run.last = std::max(run.last, last);
                return;
            }
        }
        add_apart(row, Run{first, last});
    }

    // Writes the gathered runs, top row first, and stops gathering. Not
    // left to a destructor: a write can fail with an exception.
    void finish()
    {
        if (!m_context)
            return;
        Atil::ImageContext* context = m_context;
        m_context = nullptr;
        Atil::Image& image = context->image();
        const int bits = image.bitsPerPixel();
        const auto count = static_cast<int>(m_runs.size());
        if (m_depth == 1) {
            for (int index = 0; index < count; ++index) {
                // Each row lies in pages of its own: the next rows' pixels
                // are asked for while this one is written.
                if (index + kAhead < count && !m_runs[std::size_t(index + kAhead)].empty())
                    prefetch(image, bits, m_first_row + index + kAhead, m_runs[std::size_t(index + kAhead)]);
                const Run& run = m_runs[std::size_t(index)];
                if (!run.empty())
                    context->putRun(m_first_row + index, run.first, run.last - run.first + 1, m_value);
            }
            return;
        }
        // Page row first_row + index holds the runs kept under it and under
        // the depth - 1 rows above.
        const int end = static_cast<int>(std::min<std::int64_t>(
            std::int64_t(count) + m_depth - 1, std::max<std::int64_t>(std::int64_t(m_bottom) - m_first_row + 1, 0)));
        for (int index = 0; index < end; ++index) {
            if (index + kAhead < count && !m_runs[std::size_t(index + kAhead)].empty())
                prefetch(image, bits, m_first_row + index + kAhead, m_runs[std::size_t(index + kAhead)]);
            const int from = std::max(index - m_depth + 1, 0), to = std::min(index, count - 1);
            // Mostly each run meets the ones above it: they join into one.
            Run joined;
            bool apart = false;
            for (int k = from; k <= to; ++k) {
                const Run& run = m_runs[std::size_t(k)];
                if (run.empty())
                    continue;
                if (joined.empty()) {
                    joined = run;
                } else {
                    apart = apart || run.first > joined.last + 1 || run.last + 1 < joined.first;
                    joined.first = std::min(joined.first, run.first);
                    joined.last = std::max(joined.last, run.last);
                }
            }
            if (!apart) {
                if (!joined.empty())
                    context->putRun(m_first_row + index, joined.first, joined.last - joined.first + 1, m_value);
                continue;
            }
            Run held[kMaxDepth];
            int n = 0;
            for (int k = from; k <= to; ++k) {
                const Run& run = m_runs[std::size_t(k)];
                if (run.empty())
                    continue;
                // In order of first columns.
                int at = n++;
                for (; at > 0 && held[at - 1].first > run.first; --at)
                    held[at] = held[at - 1];
                held[at] = run;
            }
            joined = held[0];
            for (int k = 1; k < n; ++k) {
                if (held[k].first <= joined.last + 1) {
                    joined.last = std::max(joined.last, held[k].last);
                    continue;
                }
                context->putRun(m_first_row + index, joined.first, joined.last - joined.first + 1, m_value);
                joined = held[k];
            }
            context->putRun(m_first_row + index, joined.first, joined.last - joined.first + 1, m_value);
        }
    }
    // Stops gathering without writing (the page was released or a write
    // failed).
    void abandon() { m_context = nullptr; }

    static constexpr int kMaxDepth = 4;

private:
    struct Run {
        int first = 1, last = 0;
        bool empty() const { return first > last; }
    };
    static constexpr int kAhead = 4;

    // A run of a row outside the gathered ones, or apart from what its row
    // has (the older run then goes now and this one takes its place). Out
    // of line: add() stays small enough to be inlined where spans are
    // gathered.
    [[gnu::noinline]] void add_apart(int row, const Run& added)
    {
        const auto index = static_cast<std::size_t>(static_cast<unsigned>(row - m_first_row));
        if (index >= m_runs.size()) {
            put(row, added);
            return;
        }
        put(row, m_runs[index]);
        m_runs[index] = added;
    }
    // A run's rows, at once.
    void put(int row, const Run& run)
    {
        const int last_row = static_cast<int>(std::min<std::int64_t>(std::int64_t(row) + m_depth - 1, m_bottom));
        for (int r = row; r <= last_row; ++r)
            m_context->putRun(r, run.first, run.last - run.first + 1, m_value);
    }
    static void prefetch(Atil::Image& image, int bits, int row, const Run& run)
    {
        std::uint8_t* start = image.writableRow(row);
        if (!start || run.first < 0)
            return;
        const std::uint8_t* from = start + std::size_t(run.first) * std::size_t(bits) / 8;
        const std::uint8_t* to = start + std::size_t(run.last) * std::size_t(bits) / 8;
        for (int line = 0; line < 4 && from <= to; ++line, from += 64)
            __builtin_prefetch(from, 1);
    }

    Atil::ImageContext* m_context = nullptr;
    std::uint32_t m_value = 0;
    int m_first_row = 0;
    int m_depth = 1;
    int m_bottom = INT_MAX;
    std::vector<Run> m_runs;
};

// Gathering that ends with its scope: what finish() did not write by then
// is dropped (a write failed, or the plot was cancelled and the page
// released).
class Gathering {
public:
    explicit Gathering(Row_Runs& runs) : m_runs(runs) {}
    Gathering(const Gathering&) = delete;
    Gathering& operator=(const Gathering&) = delete;
    ~Gathering() { m_runs.abandon(); }

private:
    Row_Runs& m_runs;
};
