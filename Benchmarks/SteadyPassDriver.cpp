// Runs steady sampling passes with this machine's real readers, for tracing their system calls
// (count-syscalls): `steady-passes N` runs the warm-up passes and then N passes, 12 ms apart so
// the kernel's CPU tick counters move between them.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "Support/SteadyPasses.h"

int main(int argc, char** argv) {
    int count = 0;
    const std::string_view text = argc == 2 ? argv[1] : "";
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 0) {
        std::fputs("usage: steady-passes N\n", stderr);
        return 2;
    }
    varnel::bench::SteadyPasses passes;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(12));
        (void)passes.pass();
    }
    return 0;
}
