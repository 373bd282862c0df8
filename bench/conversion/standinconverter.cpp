// A stand-in for the converter, so that the benchmark times the front end and not the pictures: it
// waits BENCH_CONVERTER_SLEEP_MS milliseconds (none when unset), then writes a few bytes to the
// destination named by /convert=.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

int main(int argc, char **argv)
{
    if (const char *sleepMs = std::getenv("BENCH_CONVERTER_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(sleepMs)));
    constexpr const char option[] = "/convert=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, sizeof option - 1) == 0) {
            std::ofstream destination(argv[i] + sizeof option - 1, std::ios::binary);
            destination << "converted";
            return destination ? 0 : 5;
        }
    }
    return 2;
}
