// The terminal model consuming 10 MB of mixed output in 4 KB writes: text
// lines, colour changes, cursor addressing, erasing and scrolling, as a busy
// device console or a full-screen program produces. bytes_per_second is the
// figure; 100 MB/s keeps a flood of output from stalling the GUI.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "api/terminal/screen.h"

namespace {

const std::string& terminalStream()
{
    static const std::string stream = [] {
        std::mt19937 rng(3);
        std::string s;
        const std::string esc = "\x1b[";
        while (s.size() < 10u * 1024 * 1024) {
            switch (rng() % 8) {
            case 0:
                s += esc + std::to_string(1 + rng() % 24) + ";" + std::to_string(1 + rng() % 80) + "H";
                break;
            case 1:
                s += esc + "3" + std::to_string(rng() % 8) + "m" + esc + "1m";
                break;
            case 2:
                s += esc + "K";
                break;
            case 3:
                s += esc + "0m\r\n";
                break;
            default:
                for (int i = 0, n = 20 + int(rng() % 60); i < n; ++i)
                    s += char('!' + rng() % 90);
                s += "\r\n";
                break;
            }
        }
        return s;
    }();
    return stream;
}

void BM_TerminalStream(benchmark::State& state)
{
    const std::string& s = terminalStream();
    TerminalScreen screen;
    for (auto _ : state) {
        for (size_t at = 0; at < s.size(); at += 4096) {
            size_t n = s.size() - at < 4096 ? s.size() - at : 4096;
            benchmark::DoNotOptimize(screen.write(s.data() + at, uint32_t(n)));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}

}  // namespace

BENCHMARK(BM_TerminalStream)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
