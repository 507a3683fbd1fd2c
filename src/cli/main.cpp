// pagevault-cli: works on Pagevault containers from the command line.

#include "cli/output.h"
#include "cli/registry.h"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv, argv + argc);
    // Stored names reach the terminal through these: their control characters
    // are shown, not obeyed. Pipes and files get the bytes as stored.
    pv::cli::EscapingBuffer outTerminal(std::cout.rdbuf());
    pv::cli::EscapingBuffer errTerminal(std::cerr.rdbuf());
    std::ostream out(isatty(STDOUT_FILENO) ? &outTerminal : std::cout.rdbuf());
    std::ostream err(isatty(STDERR_FILENO) ? &errTerminal : std::cerr.rdbuf());
    const int code = pv::cli::runCli(args, std::cin, out, err);
    out.flush();
    err.flush();
    return code;
}
