#pragma once
// Descriptions of the accessibility elements a sensor looks for, and the
// matchers they become. Matching never fails: an attribute that cannot be
// read counts as absent, and a matcher that needs it rejects the element.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Zudevoz/accessibility/AXElement.h"

namespace zudevoz {

class Selector {
public:
    virtual ~Selector() = default;
    virtual bool matches(const AXElement& element) const = 0;
};
using SelectorPtr = std::shared_ptr<const Selector>;

template <class V> struct GenericSelectorDescriptor;
using StringSelectorDescriptor = GenericSelectorDescriptor<std::string>;

// An enumeration over the value type V (text or Boolean) of `attribute`; the
// nested descriptions of `not`, `or` and `and` are always over text.
template <class V> struct GenericSelectorDescriptor {
    struct Id { std::string id; };
    struct Attribute { AXAttribute attribute; V value; };
    struct AttributePresence { AXAttribute attribute; };
    struct DomId { std::string domId; };
    struct DomClass { std::string domClass; };
    struct Subrole { AXSubrole subrole; };
    struct Role { AXRole role; };
    struct Roles { std::vector<AXRole> roles; };
    struct Not { std::shared_ptr<const StringSelectorDescriptor> descriptor; };
    struct Or { std::vector<StringSelectorDescriptor> descriptors; };
    struct And { std::vector<StringSelectorDescriptor> descriptors; };
    struct Predicate { std::function<bool(const AXElement&)> predicate; };
    struct SelectorCase { SelectorPtr selector; };
    struct All {};

    using Kind = std::variant<Id, Attribute, AttributePresence, DomId, DomClass, Subrole, Role, Roles, Not, Or, And, Predicate,
                              SelectorCase, All>;
    Kind kind;

    static GenericSelectorDescriptor id(std::string id) { return {Id{std::move(id)}}; }
    static GenericSelectorDescriptor attribute(AXAttribute attribute, V value) { return {Attribute{attribute, std::move(value)}}; }
    static GenericSelectorDescriptor attributePresence(AXAttribute attribute) { return {AttributePresence{attribute}}; }
    static GenericSelectorDescriptor domId(std::string domId) { return {DomId{std::move(domId)}}; }
    static GenericSelectorDescriptor domClass(std::string domClass) { return {DomClass{std::move(domClass)}}; }
    static GenericSelectorDescriptor subrole(AXSubrole subrole) { return {Subrole{subrole}}; }
    static GenericSelectorDescriptor role(AXRole role) { return {Role{role}}; }
    static GenericSelectorDescriptor roles(std::vector<AXRole> roles) { return {Roles{std::move(roles)}}; }
    static GenericSelectorDescriptor not_(StringSelectorDescriptor descriptor);
    static GenericSelectorDescriptor or_(std::vector<StringSelectorDescriptor> descriptors) { return {Or{std::move(descriptors)}}; }
    static GenericSelectorDescriptor and_(std::vector<StringSelectorDescriptor> descriptors) { return {And{std::move(descriptors)}}; }
    static GenericSelectorDescriptor predicate(std::function<bool(const AXElement&)> f) { return {Predicate{std::move(f)}}; }
    static GenericSelectorDescriptor selector(SelectorPtr s) { return {SelectorCase{std::move(s)}}; }
    static GenericSelectorDescriptor all() { return {All{}}; }

    // The matcher for this description; makes no accessibility request.
    SelectorPtr toSelector() const;
};

template <class V> GenericSelectorDescriptor<V> GenericSelectorDescriptor<V>::not_(StringSelectorDescriptor descriptor) {
    return {Not{std::make_shared<const StringSelectorDescriptor>(std::move(descriptor))}};
}

extern template struct GenericSelectorDescriptor<std::string>;
extern template struct GenericSelectorDescriptor<bool>;

// Texts are equal when they are the same Unicode text (canonically equivalent
// forms included), with no case folding and no trimming.
bool sameText(const std::string& a, const std::string& b);

} // namespace zudevoz
