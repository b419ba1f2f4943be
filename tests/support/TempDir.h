#pragma once
// A fresh directory under the system's temporary folder, removed with its contents.
#include <filesystem>
#include <string>

namespace velmora::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes `content` to `name` inside the directory and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    // The whole content of a file, "" when it cannot be read.
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

} // namespace velmora::test
