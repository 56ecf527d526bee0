#pragma once
// Test fixtures for the environment and the file system: scoped variables, temporary folders,
// and running the real shell binary.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harbex_test {

// Sets (or unsets, with nullopt) an environment variable for the scope.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A fresh folder removed with everything in it at the end of the scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

struct ProcessResult {
    int exit_status = -1;
    std::string stdout_text;
    std::string stderr_text;
};

// Runs a program with extra environment entries ("NAME=value"; "NAME" alone removes it) and
// waits for it, killing it after `timeout_seconds`.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env_changes = {},
                          int timeout_seconds = 60);

}  // namespace harbex_test
