#pragma once
// Runs pagevault-cli as a subprocess in a scratch folder and reads back what
// it printed and wrote.

#include "test_util.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace pvtest {

struct CliResult {
    int status = -1;  // exit status; -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs the tool with args (the words after the program name) and input as its
// standard input. The child has no controlling terminal, so a missing
// --password-stdin fails instead of waiting for a keyboard.
CliResult runCli(const std::vector<std::string>& args, const std::string& input,
                 const std::string& ioDir);

std::ostream& operator<<(std::ostream& os, const CliResult& r);

// Names of the entries of a listing document ({"entries": [...]}, or an array).
std::set<std::string> entryNames(const nlohmann::json& entries);

// Regular files below root as relative path -> content; folders left out.
std::map<std::string, std::string> filesBelow(const std::string& root);

class CliTest : public ::testing::Test {
protected:
    // The tool with --password-stdin added at the end and the password as the
    // first line of standard input (more lines follow when given).
    CliResult cli(std::vector<std::string> args, const std::string& input = "secret\n");
    // The tool exactly as given.
    CliResult raw(const std::vector<std::string>& args, const std::string& input = "");
    // cli() that must succeed; its standard output parsed as JSON.
    nlohmann::json json(std::vector<std::string> args);
    // A fresh container at container().
    void create();
    // A page name.htm in dir with the given companion files (path below
    // name.files -> content).
    std::string makePage(const std::string& dir, const std::string& name,
                         const std::string& content,
                         const std::map<std::string, std::string>& companions = {});
    // Every entry of the container, in directory order.
    nlohmann::json allEntries();

    const std::string& container() const { return container_; }
    std::string at(const std::string& relative) const { return scratch_ / relative; }

    ScratchDir scratch_;
    std::string container_ = scratch_ / "c.wp";
};

}  // namespace pvtest
