#include "Zudevoz/accessibility/Selector.h"

#include <QString>
#include <algorithm>

namespace zudevoz {

bool sameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return QString::fromStdString(a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(b).normalized(QString::NormalizationForm_C);
}

namespace {

template <class V> bool sameValue(const V& a, const V& b) { return a == b; }
template <> bool sameValue<std::string>(const std::string& a, const std::string& b) { return sameText(a, b); }

class IndiscriminateSelector final : public Selector {
public:
    bool matches(const AXElement&) const override { return true; }
};

template <class V> class AttributeSelector final : public Selector {
public:
    AttributeSelector(AXAttribute attribute, V value) : attribute_(attribute), value_(std::move(value)) {}
    bool matches(const AXElement& element) const override {
        auto v = element.read<V>(rawValue(attribute_));
        return v && sameValue(*v, value_);
    }

private:
    AXAttribute attribute_;
    V value_;
};

class AttributePresenceSelector final : public Selector {
public:
    explicit AttributePresenceSelector(AXAttribute attribute) : attribute_(attribute) {}
    bool matches(const AXElement& element) const override { return element.attribute(attribute_).has_value(); }

private:
    AXAttribute attribute_;
};

class AttributeMultiSelector final : public Selector {
public:
    AttributeMultiSelector(AXAttribute attribute, std::vector<std::string> values) : attribute_(attribute), values_(std::move(values)) {}
    bool matches(const AXElement& element) const override {
        auto v = element.read<std::string>(rawValue(attribute_));
        return v && std::any_of(values_.begin(), values_.end(), [&](const auto& x) { return sameText(*v, x); });
    }

private:
    AXAttribute attribute_;
    std::vector<std::string> values_;
};

class AttributeDOMId final : public Selector {
public:
    explicit AttributeDOMId(std::string domId) : domId_(std::move(domId)) {}
    bool matches(const AXElement& element) const override {
        auto v = element.read<std::string>("AXDOMIdentifier");
        return v && sameText(*v, domId_);
    }

private:
    std::string domId_;
};

class AttributeDOMClass final : public Selector {
public:
    explicit AttributeDOMClass(std::string domClass) : domClass_(std::move(domClass)) {}
    bool matches(const AXElement& element) const override {
        auto classes = element.readStrings("AXDOMClassList");
        return classes && std::any_of(classes->begin(), classes->end(), [&](const auto& c) { return sameText(c, domClass_); });
    }

private:
    std::string domClass_;
};

class NotSelector final : public Selector {
public:
    explicit NotSelector(SelectorPtr selector) : selector_(std::move(selector)) {}
    bool matches(const AXElement& element) const override { return !selector_->matches(element); }

private:
    SelectorPtr selector_;
};

class AndSelector final : public Selector {
public:
    explicit AndSelector(std::vector<SelectorPtr> selectors) : selectors_(std::move(selectors)) {}
    bool matches(const AXElement& element) const override {
        return std::all_of(selectors_.begin(), selectors_.end(), [&](const auto& s) { return s->matches(element); });
    }

private:
    std::vector<SelectorPtr> selectors_;
};

class OrSelector final : public Selector {
public:
    explicit OrSelector(std::vector<SelectorPtr> selectors) : selectors_(std::move(selectors)) {}
    bool matches(const AXElement& element) const override {
        return std::any_of(selectors_.begin(), selectors_.end(), [&](const auto& s) { return s->matches(element); });
    }

private:
    std::vector<SelectorPtr> selectors_;
};

class PredicateSelector final : public Selector {
public:
    explicit PredicateSelector(std::function<bool(const AXElement&)> predicate) : predicate_(std::move(predicate)) {}
    bool matches(const AXElement& element) const override { return predicate_ && predicate_(element); }

private:
    std::function<bool(const AXElement&)> predicate_;
};

std::vector<SelectorPtr> selectorsOf(const std::vector<StringSelectorDescriptor>& descriptors) {
    std::vector<SelectorPtr> out;
    out.reserve(descriptors.size());
    for (const auto& d : descriptors) out.push_back(d.toSelector());
    return out;
}

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};

} // namespace

template <class V> SelectorPtr GenericSelectorDescriptor<V>::toSelector() const {
    using D = GenericSelectorDescriptor<V>;
    return std::visit(
        Overloaded{
            [](const typename D::Id& c) -> SelectorPtr {
                return std::make_shared<AttributeSelector<std::string>>(AXAttribute::identifier, c.id);
            },
            [](const typename D::Attribute& c) -> SelectorPtr { return std::make_shared<AttributeSelector<V>>(c.attribute, c.value); },
            [](const typename D::AttributePresence& c) -> SelectorPtr {
                return std::make_shared<AttributePresenceSelector>(c.attribute);
            },
            [](const typename D::DomId& c) -> SelectorPtr { return std::make_shared<AttributeDOMId>(c.domId); },
            [](const typename D::DomClass& c) -> SelectorPtr { return std::make_shared<AttributeDOMClass>(c.domClass); },
            [](const typename D::Subrole& c) -> SelectorPtr {
                return std::make_shared<AttributeSelector<std::string>>(AXAttribute::subrole, std::string(rawValue(c.subrole)));
            },
            [](const typename D::Role& c) -> SelectorPtr {
                return std::make_shared<AttributeSelector<std::string>>(AXAttribute::role, std::string(rawValue(c.role)));
            },
            [](const typename D::Roles& c) -> SelectorPtr {
                std::vector<std::string> names;
                for (auto r : c.roles) names.emplace_back(rawValue(r));
                return std::make_shared<AttributeMultiSelector>(AXAttribute::role, std::move(names));
            },
            [](const typename D::Not& c) -> SelectorPtr { return std::make_shared<NotSelector>(c.descriptor->toSelector()); },
            [](const typename D::Or& c) -> SelectorPtr { return std::make_shared<OrSelector>(selectorsOf(c.descriptors)); },
            [](const typename D::And& c) -> SelectorPtr { return std::make_shared<AndSelector>(selectorsOf(c.descriptors)); },
            [](const typename D::Predicate& c) -> SelectorPtr { return std::make_shared<PredicateSelector>(c.predicate); },
            [](const typename D::SelectorCase& c) -> SelectorPtr { return c.selector; },
            [](const typename D::All&) -> SelectorPtr { return std::make_shared<IndiscriminateSelector>(); },
        },
        kind);
}

template struct GenericSelectorDescriptor<std::string>;
template struct GenericSelectorDescriptor<bool>;

} // namespace zudevoz
