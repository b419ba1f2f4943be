#pragma once
// The clipboard: items, each holding data under one or more types.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

namespace velmora::platform {

inline constexpr const char* kPasteboardTypeString = "public.utf8-plain-text";
inline constexpr const char* kPasteboardTypeTIFF = "public.tiff";
inline constexpr const char* kPasteboardTypeRTF = "public.rtf";

// One clipboard item. A type may be listed without data (data the owner
// would have supplied later and no longer can).
class PasteboardItem {
public:
    std::vector<std::string> types() const { return types_; }
    std::optional<QByteArray> dataForType(const std::string& type) const {
        auto it = data_.find(type);
        return it == data_.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    void setData(const QByteArray& data, const std::string& type) {
        addType(type);
        data_[type] = data;
    }
    void addType(const std::string& type) {
        for (const auto& t : types_) {
            if (t == type) return;
        }
        types_.push_back(type);
    }

private:
    std::vector<std::string> types_;
    std::map<std::string, QByteArray> data_;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Clears the contents and announces the types that will be set.
    virtual void declareTypes(const std::vector<std::string>& types) = 0;
    // Data for a declared type (of the first item); false when not accepted.
    virtual bool setData(const QByteArray& data, const std::string& type) = 0;
    virtual std::vector<PasteboardItem> items() const = 0;
    // Replaces the contents with these items.
    virtual void writeItems(const std::vector<PasteboardItem>& items) = 0;
    // Grows by one each time the contents are replaced, whoever replaced them.
    virtual int changeCount() const = 0;

    // The general pasteboard: the simulated desktop's unless another is installed.
    static std::shared_ptr<Pasteboard> general();
    static void install(std::shared_ptr<Pasteboard> pasteboard);
};

} // namespace velmora::platform
