#pragma once
// The desktop's file metadata index: the indexed attributes of a file and the
// text its importer extracts from it.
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
    // Extracts the file's text; `done` runs later on another thread, with
    // nothing when the importer gives no text. Extraction may take long.
    virtual void textContents(const std::string& path, std::function<void(std::optional<std::string>)> done) = 0;

    // The index in use: the simulated desktop's unless another is installed.
    static std::shared_ptr<MetadataIndex> shared();
    static void install(std::shared_ptr<MetadataIndex> index);
};

} // namespace velmora::platform
