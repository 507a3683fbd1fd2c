// pagevault-cli: works on Pagevault containers from the command line.

#include "cli/registry.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv, argv + argc);
    return pv::cli::runCli(args, std::cin, std::cout, std::cerr);
}
