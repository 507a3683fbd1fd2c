/*
 * Runs the command-line tool as a child process and turns what it leaves behind into values a test
 * can compare. The fixture's json() goes through cli(), which adds the password option, then
 * raw(), which prepares the io folder, and ends in runCli(), which forks and waits. Standard input
 * and both outputs are plain files in that folder, overwritten by the next call, so a result is
 * read into memory before it is returned.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace pvtest {

// Files instead of pipes mean that neither process can block on a full pipe, whatever the amount
// of output. ioDir must exist already.
CliResult runCli(const std::vector<std::string>& args, const std::string& input,
                 const std::string& ioDir) {
    const std::string inPath = ioDir + "/stdin";
    const std::string outPath = ioDir + "/stdout";
    const std::string errPath = ioDir + "/stderr";
    writeFile(inPath, input);

    // Everything the child needs is prepared before fork.
    std::vector<std::string> words{PAGEVAULT_CLI};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into words, which must therefore not change or go away before execv; the
    // null after them marks the end of the list.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child leaves through _exit, so it neither flushes output buffers copied from the
        // parent nor runs its exit handlers. 126 means the files could not be opened, 127 that the
        // tool could not be started.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    // A signal can interrupt the wait before the child has ended; only then is it repeated.
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    CliResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

std::ostream& operator<<(std::ostream& os, const CliResult& r) {
    return os << "exit " << r.status << "\n--- stdout\n" << r.out << "--- stderr\n" << r.err;
}

std::set<std::string> entryNames(const nlohmann::json& doc) {
    const nlohmann::json& entries = doc.is_array() ? doc : doc.at("entries");
    std::set<std::string> names;
    for (const auto& e : entries) names.insert(e.at("name").get<std::string>());
    return names;
}

// A root that does not exist gives an empty map, the same as a folder without files, so a test
// that cares must check for the folder itself.
std::map<std::string, std::string> filesBelow(const std::string& root) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::is_directory(root)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        files[std::filesystem::relative(e.path(), root).string()] = readFile(e.path().string());
    }
    return files;
}

CliResult CliTest::cli(std::vector<std::string> args, const std::string& input) {
    args.push_back("--password-stdin");
    return raw(args, input);
}

CliResult CliTest::raw(const std::vector<std::string>& args, const std::string& input) {
    const std::string io = scratch_ / "io";
    std::filesystem::create_directories(io);
    return runCli(args, input, io);
}

nlohmann::json CliTest::json(std::vector<std::string> args) {
    args.push_back("--json");
    CliResult r = cli(args);
    EXPECT_EQ(r.status, 0) << r;
    try {
        return nlohmann::json::parse(r.out);
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << '\n' << r;
        // Returns a null value after recording the failure, so the caller goes on with a document
        // that has no entries.
        return {};
    }
}

void CliTest::create() {
    CliResult r = cli({"create", container_});
    ASSERT_EQ(r.status, 0) << r;
}

std::string CliTest::makePage(const std::string& dir, const std::string& name,
                              const std::string& content,
                              const std::map<std::string, std::string>& companions) {
    const std::string page = dir + "/" + name + ".htm";
    writeFile(page, content);
    for (const auto& [path, bytes] : companions)
        writeFile(dir + "/" + name + ".files/" + path, bytes);
    return page;
}

nlohmann::json CliTest::allEntries() {
    return json({"ls", container_, "--all"}).at("entries");
}

}  // namespace pvtest
