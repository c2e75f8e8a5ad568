// A temporary folder for tests and test tools, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace zelv::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() : TempFolder(fs::temp_directory_path()) {}
    explicit TempFolder(const fs::path& base) {
        std::string pattern = (base / "zelv-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed in " + base.string());
        }
        m_path = pattern;
    }

    // A folder that another, unprivileged user can reach once its own modes allow it: under the
    // first temporary folder whose every ancestor lets others through. A private TMPDIR, or a
    // checkout in a private folder, would otherwise hide it from that user.
    static TempFolder reachableByOthers() {
        for (const char* candidate :
             {static_cast<const char*>(std::getenv("TMPDIR")), "/tmp", "/var/tmp", "/dev/shm"}) {
            if (candidate != nullptr && *candidate == '/' && othersCanPassThrough(candidate)) {
                return TempFolder(candidate);
            }
        }
        return TempFolder();
    }
    ~TempFolder() {
        if (m_path.empty()) {
            return; // moved from
        }
        std::error_code ignored;
        // A test may have made parts read-only; give the owner its rights back first.
        for (auto it = fs::recursive_directory_iterator(m_path, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

    TempFolder(TempFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

private:
    static bool othersCanPassThrough(const fs::path& folder) {
        std::error_code error;
        for (fs::path step = fs::canonical(folder, error); !error && !step.empty();
             step = step.parent_path()) {
            const fs::perms perms = fs::status(step, error).permissions();
            if (error || (perms & fs::perms::others_exec) == fs::perms::none) {
                return false;
            }
            if (step == step.parent_path()) {
                return true;
            }
        }
        return false;
    }

    fs::path m_path;
};

} // namespace zelv::test
