// Runs of page rows that dots of one value cover, gathered so that each
// page row is written once: the triangles of a strip share their edges and
// the 4 x 4 blocks of neighbouring rows share three of their rows. Every
// pixel takes the same value, so joining the runs leaves the page as
// writing them one by one would.
#pragma once

#include <atil.h>

#include <algorithm>
#include <cstdint>
#include <vector>

class Row_Runs {
public:
    // Gathers for page rows first_row to last_row; a run of another row is
    // written at once.
    void start(Atil::ImageContext* context, std::uint32_t value, int first_row, int last_row)
    {
        m_context = context;
        m_value = value;
        m_first_row = first_row;
        m_runs.assign(std::size_t(std::max(last_row - first_row + 1, 0)), Run{});
    }
    bool gathering() const { return m_context != nullptr; }
    std::uint32_t value() const { return m_value; }

    // Columns first to last of page row `row`.
    void add(int row, int first, int last)
    {
        const auto index = static_cast<std::size_t>(static_cast<unsigned>(row - m_first_row));
        if (index >= m_runs.size()) {
            put(row, first, last);
            return;
        }
        Run& run = m_runs[index];
        if (run.empty()) {
            run = Run{first, last};
        } else if (first <= run.last + 1 && last + 1 >= run.first) {
            run.first = std::min(run.first, first);
            run.last = std::max(run.last, last);
        } else {
            // Apart from what the row has: the older run goes now.
            put(row, run.first, run.last);
            run = Run{first, last};
        }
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
        for (int index = 0; index < count; ++index) {
            // Each row lies in pages of its own: the next rows' pixels are
            // asked for while this one is written.
            if (index + kAhead < count && !m_runs[std::size_t(index + kAhead)].empty())
                prefetch(image, bits, m_first_row + index + kAhead, m_runs[std::size_t(index + kAhead)]);
            const Run& run = m_runs[std::size_t(index)];
            if (!run.empty())
                context->putRun(m_first_row + index, run.first, run.last - run.first + 1, m_value);
        }
    }
    // Stops gathering without writing (the page was released or a write
    // failed).
    void abandon() { m_context = nullptr; }

private:
    struct Run {
        int first = 1, last = 0;
        bool empty() const { return first > last; }
    };
    static constexpr int kAhead = 4;

    void put(int row, int first, int last) { m_context->putRun(row, first, last - first + 1, m_value); }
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
    std::vector<Run> m_runs;
};
