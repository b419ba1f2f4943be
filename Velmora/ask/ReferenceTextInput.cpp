#include "Velmora/ask/ReferenceTextInput.h"

#include <string_view>

#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

std::string ReferenceTextInput::newId() { return VelmoraKit::Util::generateBase62(12); }

ReferenceTextInput::ReferenceTextInput(TextType key, std::string text, std::shared_ptr<GeneralReference> reference)
    : id(newId()), key(key), reference(std::move(reference)) {
    if (this->reference) {
        query = this->reference->name;
    } else if (key == TextType::stringReference) {
        query = "@";
    } else {
        query = std::move(text);
    }
}

std::optional<std::vector<ReferenceTextInput>> ReferenceTextInput::splitReferences() const {
    if (key == TextType::stringReference) return std::nullopt;
    if (query == "@") return std::vector<ReferenceTextInput>{ReferenceTextInput(TextType::stringReference, "@")};

    std::vector<std::string_view> pieces;
    std::string_view rest(query);
    for (std::size_t at; (at = rest.find(" @")) != std::string_view::npos;) {
        pieces.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 2);
    }
    if (pieces.empty()) return std::nullopt;
    pieces.push_back(rest);

    std::vector<ReferenceTextInput> out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].empty()) out.emplace_back(TextType::stringText, std::string(pieces[i]));
        if (i + 1 < pieces.size()) out.emplace_back(TextType::stringReference, "@");
    }
    return out;
}

JSON ReferenceTextInput::referenceJSON(int index) const {
    if (!reference) return JSON(JSON::Dictionary{});
    return JSON::makeDictionary({{"id", JSON(reference->id)},
                                 {"type", JSON(reference->type)},
                                 {"name", JSON("reference_" + std::to_string(index))}});
}

} // namespace velmora::app
