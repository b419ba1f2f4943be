#pragma once
// The backend's records of a person and of a company, from the user's memory
// and calendar. Only made by decoding; a record decodes completely or not at
// all. Identity by `id`, equality over every field.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <QUrl>

#include "VelmoraKit/core/JSONCoding.h"

namespace velmora {

struct VelmoraAttendee {
    std::string id;
    std::string name;
    std::optional<std::string> avatar; // plain text, not a URL
    std::optional<QUrl> linkedin;
    std::optional<std::string> snippet;

    static std::expected<VelmoraAttendee, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
    friend bool operator==(const VelmoraAttendee& a, const VelmoraAttendee& b);
};

struct VelmoraOrganization {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::optional<QUrl> domain;
    std::optional<std::string> location;
    std::optional<std::string> phone;
    std::optional<QUrl> avatar;
    std::optional<QUrl> linkedin;
    std::optional<QUrl> twitter;
    std::optional<std::string> estimatedRevenue;
    std::optional<std::int64_t> raised;
    std::optional<std::string> employeeRange;

    static std::expected<VelmoraOrganization, JSONError> fromJSON(const JSON& json);
    JSON toJSON() const;
    friend bool operator==(const VelmoraOrganization& a, const VelmoraOrganization& b);
};

} // namespace velmora
