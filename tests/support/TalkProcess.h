// Running the built zelv-talk as a real process: in a folder, with its input and output wired,
// waited with its usage.
#pragma once

#include "TestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelv::test {

// Starts `program` with `args` in `folder`, standard input, output and error on the given
// descriptors. `inChild` runs in the child just before exec (a limit or a signal to set there).
// Exit 120: the child could not wire itself up; 121: exec failed.
inline pid_t spawnTalk(const std::string& program, const std::filesystem::path& folder,
                       const std::vector<std::string>& args, int in, int out, int err,
                       const std::function<void()>& inChild = {}) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(120);
        }
        // English and UTF-8 unless the test asks for another locale.
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("LANGUAGE");
        // LeakSanitizer cannot look at a traced process: a sanitized program under strace goes
        // without it (the variable means nothing to a build without sanitizers).
        if (std::filesystem::path(program).filename() == "strace") {
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        }
        if (inChild) {
            inChild();
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    return pid;
}

struct Finished {
    int status = -1;
    rusage usage{};
    bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    // Peak resident memory of the child in bytes (Linux counts ru_maxrss in KiB).
    long long peakBytes() const { return static_cast<long long>(usage.ru_maxrss) * 1024; }
};

// wait4 rather than waitpid: the child's own peak memory comes with its end.
inline Finished waitForChild(pid_t pid) {
    Finished finished;
    while (::wait4(pid, &finished.status, 0, &finished.usage) < 0 && errno == EINTR) {
    }
    return finished;
}

// Waits until a file that another process writes holds `text`, for up to 20 seconds; false
// when it never does.
inline bool waitForText(const std::string& path, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readBytes(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct ProgramRun {
    int exitCode = -1; // -1 when it did not exit by itself
    std::string out;
    std::string err;
};

// Runs a program to its end in `folder`, standard input from `input`; its output and errors
// go to files kept apart, so the folder holds only what the test put there.
inline ProgramRun runProgram(const std::string& program, const std::filesystem::path& folder,
                             const std::vector<std::string>& args, const std::string& input,
                             const std::function<void()>& inChild = {}) {
    TempFolder io;
    writeBytes(io.path() / "in", input);
    const int in = ::open((io.path() / "in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((io.path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err = ::open((io.path() / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const pid_t pid = spawnTalk(program, folder, args, in, out, err, inChild);
    ::close(in);
    ::close(out);
    ::close(err);
    const Finished finished = waitForChild(pid);
    ProgramRun run;
    run.exitCode = WIFEXITED(finished.status) ? WEXITSTATUS(finished.status) : -1;
    run.out = readBytes(io.path() / "out");
    run.err = readBytes(io.path() / "err");
    return run;
}

// strace's command line to run `program` with `args` under it: every process followed, quietly,
// the trace to `trace`, with `options` saying what to trace and inject. (spawnTalk turns
// LeakSanitizer off for whatever runs under strace.)
inline std::vector<std::string> traced(const std::string& trace,
                                       const std::vector<std::string>& options,
                                       const std::string& program,
                                       const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-f", "-qq", "-o", trace};
    all.insert(all.end(), options.begin(), options.end());
    all.push_back("--");
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The program where any user can run it: the build folder may stand under a folder that only
// its owner can enter, which would hide the program from an unprivileged user.
inline std::string reachableByAnyone(const std::string& program) {
    static TempFolder place = TempFolder::reachableByOthers();
    const fs::path copy = place.path() / fs::path(program).filename();
    if (!fs::exists(copy)) {
        fs::permissions(place.path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        fs::copy_file(program, copy);
    }
    return copy.string();
}

// zelv-talk driven a phrase at a time through pipes, so that the test can change the world
// between two phrases of one run.
class InteractiveTalk {
public:
    InteractiveTalk(const std::string& program, const std::filesystem::path& folder,
                    const std::vector<std::string>& args,
                    const std::function<void()>& inChild = {}) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        m_pid = spawnTalk(program, folder, args, in[0], out[1], 2, inChild);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~InteractiveTalk() { finish(); }
    InteractiveTalk(const InteractiveTalk&) = delete;
    InteractiveTalk& operator=(const InteractiveTalk&) = delete;

    pid_t pid() const { return m_pid; }

    // One line of output without its LF; what is there when the output ends first.
    std::string readLine() {
        for (;;) {
            const std::size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            char buffer[4096];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return std::exchange(m_pending, {});
            }
            m_pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Sends one phrase without waiting for what it brings.
    void send(const std::string& phrase) { writeAll(m_in, phrase + "\n"); }

    // Sends one phrase and returns the two lines it brings: the echo and the reply or error.
    std::pair<std::string, std::string> say(const std::string& phrase) {
        send(phrase);
        std::string echo = readLine();
        return {echo, readLine()};
    }

    // Ends the input and waits; the rest of the output is dropped.
    Finished finish() {
        if (m_in >= 0) {
            ::close(m_in);
            m_in = -1;
        }
        if (m_out >= 0) {
            char buffer[4096];
            for (ssize_t n = 1; n > 0 || (n < 0 && errno == EINTR);) {
                n = ::read(m_out, buffer, sizeof buffer);
            }
            ::close(m_out);
            m_out = -1;
        }
        if (m_pid > 0) {
            m_finished = waitForChild(m_pid);
            m_pid = -1;
        }
        return m_finished;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_pending;
    Finished m_finished;
};

} // namespace zelv::test
