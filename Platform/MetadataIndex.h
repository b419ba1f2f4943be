#pragma once
// The desktop's file metadata index: the indexed attributes of a file, and
// its importer, which dumps what it would index for a file (its text among it).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::platform {

class MetadataIndex {
public:
    using Value = std::variant<std::string, std::vector<std::string>>;

    virtual ~MetadataIndex() = default;

    // The string and string-list attributes of the file's item; absent when
    // the index has no item for it.
    virtual std::optional<std::map<std::string, Value>> attributes(const std::string& path) const = 0;
    // Runs the desktop's metadata importer with `arguments` (never through a
    // shell), its standard output written to the existing file `outputPath`.
    // `finished` runs on another thread once the importer has ended. False,
    // and `finished` never runs, when the importer cannot be started.
    virtual bool runImporter(const std::vector<std::string>& arguments, const std::string& outputPath,
                             std::function<void()> finished) = 0;

    // The index in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<MetadataIndex> shared();
    static void install(std::shared_ptr<MetadataIndex> index);
};

} // namespace velmora::platform
