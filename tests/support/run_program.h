#pragma once

// Runs the built program as a user would from a terminal, for the end-to-end tests.

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ql::test {

// The user a test run by root switches to when file permissions must count.
inline constexpr uid_t kNobody = 65534;

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs program with arguments, its settings and data folders below home (where its standard
// output and error are also caught). With asOrdinaryUser, a test run by root runs the program
// as the user nobody, for whom file permissions count.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const TempDir& home, bool asOrdinaryUser = false) {
    const std::string outPath = home.File("stdout");
    const std::string errPath = home.File("stderr");
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
        if (asOrdinaryUser && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outPath), ReadFile(errPath)};
}

} // namespace ql::test
