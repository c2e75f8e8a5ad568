// Runs one test with HOME and every XDG folder in a fresh temporary folder, so that no test, nor a
// program it starts, can read or change the real ones; the folder goes when the test ends.
// Usage: with-own-home COMMAND [ARGUMENT...]
//
// A program rather than a script: it starts before each of about two thousand tests, and a shell
// with its mktemp, mkdir and rm cost a tenth of a second each time.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int fail(const char* what, const std::string& where) {
    std::fprintf(stderr, "with-own-home: %s %s: %s\n", what, where.c_str(), std::strerror(errno));
    return 125;
}

// The test's status as the shell would give it, or the same signal, so that CTest sees a crash
// for a crash.
int passOn(int status) {
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: with-own-home COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zelv-test-home.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return fail("cannot make", pattern);
    }
    const std::string top = pattern;
    struct Folder {
        const char* variable;
        const char* name;
        mode_t mode;
    };
    const Folder folders[] = {
        {"HOME", "home", 0777},
        {"XDG_DATA_HOME", "data", 0777},
        {"XDG_CONFIG_HOME", "config", 0777},
        {"XDG_CACHE_HOME", "cache", 0777},
        {"XDG_STATE_HOME", "state", 0777},
        {"XDG_RUNTIME_DIR", "runtime", 0700},
    };
    for (const Folder& folder : folders) {
        const std::string path = top + "/" + folder.name;
        if (::mkdir(path.c_str(), folder.mode) != 0) {
            return fail("cannot make", path);
        }
        ::setenv(folder.variable, path.c_str(), 1);
    }
    ::unsetenv("XDG_DATA_DIRS");
    ::unsetenv("XDG_CONFIG_DIRS");

    const pid_t child = ::fork();
    if (child < 0) {
        return fail("cannot start", argv[1]);
    }
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "with-own-home: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return fail("lost", argv[1]);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(top, ignored);
    return passOn(status);
}
