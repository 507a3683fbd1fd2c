// bench_open CONTAINER: opens the container (header, password, whole directory)
// and closes it again without a change, so the process time is the cost of an
// open. The password is the first line of standard input. Prints the entry count
// and the time the open itself took inside the process.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "store/dv.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bench_open CONTAINER   (password on the first line of standard input)\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    const auto start = std::chrono::steady_clock::now();
    pv::Status st;
    std::unique_ptr<pv::TDV> dv = pv::TDV::openExisting(argv[1], password, &st);
    if (!dv) {
        std::cerr << "bench_open: " << st.message() << '\n';
        return 1;
    }
    const int entries = dv->directory().count();
    dv.reset();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%d entries opened and closed in %.4f s\n", entries, took.count());
    return 0;
}
