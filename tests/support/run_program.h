#pragma once

// Runs the built program as a user would from a terminal, for the end-to-end tests.

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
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

// Makes the calling process the user nobody, without root's groups. False when it cannot.
inline bool BecomeNobody() {
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Whether the user nobody may do what mode asks (access(2): X_OK, R_OK | X_OK, ...) to path,
// every folder above it included.
inline bool NobodyMay(const std::string& path, int mode) {
    const pid_t child = fork();
    if (child == 0)
        _exit(BecomeNobody() && access(path.c_str(), mode) == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies of programs in a folder that the user nobody may enter, for a checkout that lies where
// nobody cannot reach it (inside a home folder of mode 0700, say). What a program loads beside
// itself (the window's program, the Framewick plugin, the guide) is copied with it; made once per
// test process and removed at its end.
class ProgramsForNobody {
  public:
    static ProgramsForNobody& Instance() {
        static ProgramsForNobody programs;
        return programs;
    }
    ~ProgramsForNobody() {
        std::error_code ignored;
        for (const std::string& folder : folders_)
            std::filesystem::remove_all(folder, ignored);
    }

    // The path to run program by as nobody; empty when no place nobody can reach would take it.
    const std::string& PathFor(const std::string& program) {
        auto found = paths_.find(program);
        if (found == paths_.end())
            found = paths_.emplace(program, Find(program)).first;
        return found->second;
    }

  private:
    std::string Find(const std::string& program) {
        if (NobodyMay(program, X_OK))
            return program;
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path source = fs::path(program).parent_path();
        // The system's temporary folder first; the others where that one is private too.
        for (const fs::path& place :
             {fs::temp_directory_path(error), fs::path("/tmp"), fs::path("/var/tmp"), fs::path("/dev/shm")}) {
            std::string pattern = (place / "quiverleaf-program-XXXXXX").string();
            if (place.empty() || !mkdtemp(pattern.data()))
                continue;
            folders_.push_back(pattern);
            const fs::path copy = fs::path(pattern) / fs::path(program).filename();
            fs::copy_file(program, copy, error);
            for (const char* beside : kLoadedBeside)
                if (!error && fs::exists(source / beside))
                    fs::copy(source / beside, fs::path(pattern) / beside, fs::copy_options::recursive, error);
            // Readable and enterable by everyone, as an installed program is.
            chmod(pattern.c_str(), 0755);
            for (auto entry = fs::recursive_directory_iterator(pattern, error);
                 !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
                const bool runs = entry->is_directory() ||
                                  (entry->status().permissions() & fs::perms::owner_exec) != fs::perms::none;
                chmod(entry->path().c_str(), runs ? 0755 : 0644);
            }
            if (!error && NobodyMay(copy.string(), X_OK))
                return copy.string();
        }
        return {};
    }

    // What the program loads from its own folder.
    static constexpr const char* kLoadedBeside[] = {"quiverleaf-window", "quiverleaf-fetch", "plugins",
                                                    "quiverleaf-guide.html"};

    std::map<std::string, std::string> paths_;
    std::vector<std::string> folders_;
};

// Why a test that runs program as nobody cannot run here (empty when it can): nobody must reach
// a copy of the program and enter each of the test's folders.
inline std::string WhyNobodyCannotRun(const std::string& program, const std::vector<std::string>& folders) {
    if (geteuid() != 0)
        return {};
    if (ProgramsForNobody::Instance().PathFor(program).empty())
        return "the user nobody can reach neither " + program +
               " nor a copy of it in a temporary folder (/tmp, /var/tmp, /dev/shm)";
    for (const std::string& folder : folders)
        if (!NobodyMay(folder, R_OK | W_OK | X_OK))
            return "the user nobody cannot use the test's folder " + folder + " (is $TMPDIR private?)";
    return {};
}

// A program started by StartProgram, until WaitForProgram.
struct StartedProgram {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

// Starts program with arguments, its settings and data folders below home (where its standard
// output and error are also caught). With asOrdinaryUser, a test run by root runs the program
// as the user nobody, for whom file permissions count, from a copy nobody can reach where the
// program itself lies out of their reach (WhyNobodyCannotRun says whether there is one).
inline StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                                   const TempDir& home, bool asOrdinaryUser = false) {
    StartedProgram started{-1, home.File("stdout"), home.File("stderr")};
    const bool asNobody = asOrdinaryUser && geteuid() == 0;
    const std::string path = asNobody ? ProgramsForNobody::Instance().PathFor(program) : program;
    started.pid = fork();
    if (started.pid == 0) {
        const int out = open(started.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(started.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
        if (asNobody && !BecomeNobody())
            _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return started;
}

// Waits for the program to end: its exit status (-1 when a signal ended it) and what it wrote.
inline RunResult WaitForProgram(const StartedProgram& started) {
    int status = 0;
    waitpid(started.pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(started.outPath),
            ReadFile(started.errPath)};
}

// Runs program as StartProgram starts it and waits for its end.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const TempDir& home, bool asOrdinaryUser = false) {
    return WaitForProgram(StartProgram(program, arguments, home, asOrdinaryUser));
}

} // namespace ql::test
