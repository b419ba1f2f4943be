#include "support/MemoryBackend.h"

#include <algorithm>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QJsonDocument>

#include "support/StackState.h"

namespace velmora::test {

namespace {

using Reply = FakeBackend::Reply;

std::vector<std::string> keysOf(const FakeBackend::Request& request, const char* name) {
    std::vector<std::string> out;
    if (!request.query.hasQueryItem(name)) return out;
    for (const auto& key : request.query.queryItemValue(name, QUrl::FullyDecoded).split(',', Qt::SkipEmptyParts)) out.push_back(key.toStdString());
    return out;
}

bool anyOf(const std::vector<std::string>& wanted, const std::vector<std::string>& held) {
    if (wanted.empty()) return true;
    return std::any_of(held.begin(), held.end(), [&](const std::string& h) { return std::find(wanted.begin(), wanted.end(), h) != wanted.end(); });
}

QJsonArray options(const MemoryBackend::Options& list) {
    QJsonArray out;
    for (const auto& [key, name] : list) {
        QJsonObject o{{"key", QString::fromStdString(key)}};
        if (!name.empty()) o["name"] = QString::fromStdString(name);
        out.append(o);
    }
    return out;
}

// The item types a search's "original_type" asks for.
bool ofOriginalType(const std::string& type, const std::string& originalType) {
    if (originalType == "transcript") return type == "transcription";
    if (originalType == "web") return type == "web" || type == "web_history";
    if (originalType == "file") return type == "file";
    if (originalType == "thread") return type == "abstract";
    return true;
}

constexpr const char* memoryItemKind = "memory-item";
constexpr const char* memorySeed = "memory";

QJsonArray memoryTexts(const std::vector<std::string>& list) {
    QJsonArray out;
    for (const auto& s : list) out.append(QString::fromStdString(s));
    return out;
}

std::vector<std::string> memoryTextsOf(const QJsonValue& value) {
    std::vector<std::string> out;
    for (const auto& v : value.toArray()) out.push_back(v.toString().toStdString());
    return out;
}

QByteArray itemRow(const MemoryBackend::Item& item) {
    QJsonObject o{{"id", QString::fromStdString(item.id)},
                  {"title", QString::fromStdString(item.title)},
                  {"bundleIdentifier", QString::fromStdString(item.bundleIdentifier)},
                  {"type", QString::fromStdString(item.type)},
                  {"deepLink", QString::fromStdString(item.deepLink)},
                  {"createdAt", QString::fromStdString(item.createdAt)},
                  {"content", QString::fromStdString(item.content)},
                  {"platform", QString::fromStdString(item.platform)},
                  {"people", memoryTexts(item.people)},
                  {"organizations", memoryTexts(item.organizations)}};
    if (item.screenshotBlobId) o["screenshotBlobId"] = QString::fromStdString(*item.screenshotBlobId);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<MemoryBackend::Item> itemOfRow(const QByteArray& bytes) {
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    if (!o["id"].isString()) return std::nullopt;
    auto text = [&](const char* key) { return o[key].toString().toStdString(); };
    MemoryBackend::Item item{.id = text("id"), .title = text("title"), .bundleIdentifier = text("bundleIdentifier"), .type = text("type"),
                             .deepLink = text("deepLink"), .createdAt = text("createdAt"), .content = text("content"),
                             .platform = text("platform"), .screenshotBlobId = std::nullopt, .people = memoryTextsOf(o["people"]),
                             .organizations = memoryTextsOf(o["organizations"])};
    if (o["screenshotBlobId"].isString()) item.screenshotBlobId = text("screenshotBlobId");
    return item;
}

} // namespace

MemoryBackend::MemoryBackend(FakeBackend& backend) : backend_(backend) {
    backend.on("GET", "/v1/brief/memory", [this](const FakeBackend::Request& r) { return search(r); });
    backend.on("GET", "/v1/memory/filters", [this](const FakeBackend::Request& r) { return filters(r); });
}

MemoryBackend::~MemoryBackend() {
    // Replacing a route waits for a request being answered through it.
    backend_.on("GET", "/v1/brief/memory", Reply::json(404, "{}"));
    backend_.on("GET", "/v1/memory/filters", Reply::json(404, "{}"));
}

void MemoryBackend::putBlob(const std::string& id, QByteArray png) {
    backend_.on("GET", QString::fromStdString("/v1/blob/" + id), Reply::text(200, std::move(png), "image/png"));
}

QByteArray MemoryBackend::picture(QSize size, QColor color) {
    // A page as a screenshot shows it: the browser's bar, the site's coloured
    // header, a heading over paragraphs, and a picture beside them.
    const double w = size.width(), h = size.height();
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor("#FFFFFF"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(0, 0, w, h * 0.07), QColor("#EEEEF0"));
    const double dot = h * 0.018;
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(i == 0 ? "#E5484D" : i == 1 ? "#F5A623" : "#30A46C"));
        p.drawEllipse(QPointF(w * 0.02 + i * dot * 3, h * 0.035), dot, dot);
    }
    p.setBrush(QColor("#FFFFFF"));
    p.drawRoundedRect(QRectF(w * 0.25, h * 0.015, w * 0.5, h * 0.04), h * 0.02, h * 0.02);
    p.fillRect(QRectF(0, h * 0.07, w, h * 0.13), color);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawRoundedRect(QRectF(w * 0.08, h * 0.105, h * 0.06, h * 0.06), h * 0.012, h * 0.012);
    p.setBrush(QColor(255, 255, 255, 150));
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(w * (0.62 + i * 0.1), h * 0.125, w * 0.07, h * 0.02), h * 0.01, h * 0.01);
    // The article: a heading, then lines of uneven length.
    p.setBrush(QColor("#2A2A33"));
    p.drawRoundedRect(QRectF(w * 0.08, h * 0.27, w * 0.38, h * 0.045), h * 0.01, h * 0.01);
    p.setBrush(QColor("#C9C9CE"));
    const double lengths[] = {0.5, 0.47, 0.5, 0.31, 0, 0.49, 0.5, 0.44, 0.5, 0.22, 0, 0.48, 0.36};
    double y = h * 0.37;
    for (double length : lengths) {
        if (length > 0) p.drawRoundedRect(QRectF(w * 0.08, y, w * length, h * 0.018), h * 0.009, h * 0.009);
        y += h * 0.042;
    }
    // The picture: a landscape under a sun, in the site's colour.
    const QRectF art(w * 0.64, h * 0.27, w * 0.28, h * 0.4);
    QPainterPath frame;
    frame.addRoundedRect(art, h * 0.02, h * 0.02);
    QLinearGradient sky(art.topLeft(), art.bottomLeft());
    sky.setColorAt(0, color.lighter(160));
    sky.setColorAt(1, color.lighter(115));
    p.fillPath(frame, sky);
    p.setClipPath(frame);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(art.right() - art.width() * 0.25, art.top() + art.height() * 0.28), art.height() * 0.1, art.height() * 0.1);
    p.setBrush(color.darker(120));
    p.drawPolygon(QPolygonF({QPointF(art.left(), art.bottom()), QPointF(art.left() + art.width() * 0.35, art.top() + art.height() * 0.45),
                             QPointF(art.left() + art.width() * 0.6, art.top() + art.height() * 0.7),
                             QPointF(art.left() + art.width() * 0.75, art.top() + art.height() * 0.55), QPointF(art.right(), art.bottom())}));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void MemoryBackend::add(Item item) {
    std::lock_guard guard(lock_);
    if (state_) state_->put(memoryItemKind, item.id, itemRow(item));
    items_.push_back(std::move(item));
}

void MemoryBackend::addNewest(Item item) {
    std::lock_guard guard(lock_);
    if (state_) state_->putFirst(memoryItemKind, item.id, itemRow(item));
    items_.insert(items_.begin(), std::move(item));
}

void MemoryBackend::setItems(std::vector<Item> items) {
    std::lock_guard guard(lock_);
    items_ = std::move(items);
    if (state_) state_->transaction([&] {
            state_->removeAll(memoryItemKind);
            for (const auto& item : items_) state_->put(memoryItemKind, item.id, itemRow(item));
        });
}

std::vector<MemoryBackend::Item> MemoryBackend::items() const {
    std::lock_guard guard(lock_);
    return items_;
}

bool MemoryBackend::change(const std::string& id, const std::function<void(Item&)>& changes) {
    std::lock_guard guard(lock_);
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& item) { return item.id == id; });
    if (found == items_.end()) return false;
    changes(*found);
    if (state_) state_->put(memoryItemKind, id, itemRow(*found));
    return true;
}

void MemoryBackend::remove(const std::string& id) {
    std::lock_guard guard(lock_);
    std::erase_if(items_, [&](const Item& item) { return item.id == id; });
    if (state_) state_->remove(memoryItemKind, id);
}

void MemoryBackend::keepIn(StackState& state) {
    std::lock_guard guard(lock_);
    state_ = &state;
    state.transaction([&] {
        if (!state.seeded(memorySeed)) {
            for (const auto& item : items_) state.put(memoryItemKind, item.id, itemRow(item));
            state.markSeeded(memorySeed);
            return;
        }
        items_.clear();
        for (const auto& row : state.rows(memoryItemKind)) {
            if (auto item = itemOfRow(row.value)) items_.push_back(std::move(*item));
        }
    });
}

void MemoryBackend::setFilters(Options apps, Options people, Options organizations) {
    std::lock_guard guard(lock_);
    apps_ = std::move(apps);
    people_ = std::move(people);
    organizations_ = std::move(organizations);
}

void MemoryBackend::fail(const std::string& originalType, int status) {
    std::lock_guard guard(lock_);
    if (status == 0) failing_.erase(originalType);
    else failing_[originalType] = status;
}

void MemoryBackend::delay(int ms) {
    std::lock_guard guard(lock_);
    delayMs_ = ms;
}

QJsonObject MemoryBackend::data(const Item& item) {
    QJsonObject d{{"id", QString::fromStdString(item.id)},
                  {"title", QString::fromStdString(item.title)},
                  {"bundle_identifier", QString::fromStdString(item.bundleIdentifier)},
                  {"type", QString::fromStdString(item.type)},
                  {"deep_link", QString::fromStdString(item.deepLink.empty() ? "https://example.com/" + item.id : item.deepLink)},
                  {"c_at", QString::fromStdString(item.createdAt)},
                  {"content", QString::fromStdString(item.content)}};
    if (item.type == "transcription") d["platform"] = QString::fromStdString(item.platform);
    if (item.screenshotBlobId) d["screenshot_blob_id"] = QString::fromStdString(*item.screenshotBlobId);
    return d;
}

QByteArray MemoryBackend::hits(const std::vector<Item>& items, std::optional<std::pair<double, double>> searchUntil) {
    QJsonArray list;
    for (const auto& item : items) list.append(QJsonObject{{"item", QJsonObject{{"data", data(item)}}}});
    QJsonObject hits{{"items", list}};
    if (searchUntil) hits["search_until"] = QJsonArray{searchUntil->first, searchUntil->second};
    return QJsonDocument(QJsonObject{{"hits", hits}}).toJson(QJsonDocument::Compact);
}

Reply MemoryBackend::search(const FakeBackend::Request& request) const {
    std::lock_guard guard(lock_);
    const QString text = request.query.queryItemValue("query", QUrl::FullyDecoded);
    const QString originalType = request.query.queryItemValue("original_type");
    if (failing_.count(originalType.toStdString())) return Reply::json(failing_.at(originalType.toStdString()), "{}").after(delayMs_);
    const auto apps = keysOf(request, "app");
    const auto people = keysOf(request, "people");
    const auto organizations = keysOf(request, "organizations");
    const int limit = std::max(1, request.query.queryItemValue("limit").toInt());
    // The cursor's last number is the position of the last item sent.
    long after = -1;
    if (const QString cursor = request.query.queryItemValue("search_after"); !cursor.isEmpty()) {
        after = static_cast<long>(cursor.split(',').last().toDouble());
    }
    std::vector<std::pair<long, const Item*>> matching;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (!originalType.isEmpty() && !ofOriginalType(item.type, originalType.toStdString())) continue;
        if (!text.isEmpty() && !QString::fromStdString(item.title).contains(text, Qt::CaseInsensitive) &&
            !QString::fromStdString(item.content).contains(text, Qt::CaseInsensitive)) {
            continue;
        }
        if (!apps.empty() && std::find(apps.begin(), apps.end(), item.bundleIdentifier) == apps.end()) continue;
        if (!anyOf(people, item.people) || !anyOf(organizations, item.organizations)) continue;
        matching.emplace_back(static_cast<long>(i), &item);
    }
    std::vector<Item> page;
    std::optional<std::pair<double, double>> until;
    bool more = false;
    for (const auto& [position, item] : matching) {
        if (position <= after) continue;
        if (static_cast<int>(page.size()) == limit) {
            more = true;
            break;
        }
        if (page.empty()) until = std::pair<double, double>(double(position), double(position));
        until->second = double(position);
        page.push_back(*item);
    }
    if (!more) until.reset();
    Search asked{text.toStdString(), originalType.toStdString(), apps, people, organizations, after >= 0, {}, {}};
    for (const auto& item : page) {
        asked.titles.push_back(item.title);
        asked.deepLinks.push_back(data(item)["deep_link"].toString().toStdString());
    }
    searches_.push_back(std::move(asked));
    return Reply::json(200, hits(page, until)).after(delayMs_);
}

std::vector<MemoryBackend::Search> MemoryBackend::searches() const {
    std::lock_guard guard(lock_);
    return searches_;
}

Reply MemoryBackend::filters(const FakeBackend::Request& request) const {
    std::lock_guard guard(lock_);
    QJsonObject hits{{"people", options(people_)}, {"organizations", options(organizations_)}};
    if (request.query.queryItemValue("type") != "transcript") hits["apps"] = options(apps_);
    return Reply::json(200, QJsonDocument(QJsonObject{{"hits", hits}}).toJson(QJsonDocument::Compact));
}

} // namespace velmora::test
