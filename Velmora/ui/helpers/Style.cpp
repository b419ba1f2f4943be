#include "Velmora/ui/helpers/Style.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <QAbstractButton>
#include <QApplication>
#include <QCache>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QThread>
#include <QSvgRenderer>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include "Platform/Bundle.h"
#include "Platform/Compositing.h"
#include "VelmoraKit/core/ColorHelpers.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/ui/ViewHelpers.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/ui/Spring.h"

namespace velmora::app {
namespace style {
namespace {

std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

MissingAssetHandler& handlerSlot() {
    static MissingAssetHandler handler;
    return handler;
}

void reportMissing(const std::string& message) {
    MissingAssetHandler handler;
    {
        std::lock_guard guard(handlerLock());
        handler = handlerSlot();
    }
    if (handler) handler(message);
    else Log::error("missingAsset", message);
}

std::optional<std::filesystem::path> resources() { return platform::Bundle::resourcesDirectory(); }

// Every colour of the catalogue by name, read once.
const std::map<std::string, QColor, std::less<>>& colorCatalogue() {
    static const auto catalogue = [] {
        std::map<std::string, QColor, std::less<>> colors;
        auto dir = resources();
        if (!dir) {
            Log::error("failLoadAssetCatalog", "no resources folder");
            return colors;
        }
        std::ifstream in(*dir / "assets" / "catalog.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        JSON json = JSON::parse(text.str());
        if (!json.exists()) {
            Log::error("failLoadAssetCatalog", "unreadable asset catalogue");
            return colors;
        }
        for (const auto& [group, members] : json["colors"].dictionaryValue()) {
            for (const auto& [name, value] : members.dictionaryValue()) colors.emplace(name, hex(value.stringView()));
        }
        return colors;
    }();
    return catalogue;
}

struct BundledFonts {
    bool loaded = false;
    QString family;
};

// The faces' folder given to fontconfig as the application's own fonts, and
// what it held: Qt then lists the faces with the system's when it first reads
// its font database, instead of reading the database again for each face.
struct FolderFaces {
    std::mutex lock;
    bool added = false;
    std::optional<QString> family;
    std::set<std::string> unreadable; // files of the folder fontconfig did not take
};

FolderFaces& folderFaces() {
    static FolderFaces faces;
    return faces;
}

bool isFaceFile(const std::filesystem::path& file) {
    const auto ext = file.extension().string();
    return ext == ".otf" || ext == ".ttf";
}

void addFaceFolderLocked(FolderFaces& faces) {
    if (faces.added) return;
    faces.added = true;
    auto dir = resources();
    std::error_code ec;
    if (!dir || !std::filesystem::is_directory(*dir / "fonts", ec)) return;
    const auto folder = std::filesystem::weakly_canonical(*dir / "fonts", ec);
    if (ec || !FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(folder.c_str()))) return;
    std::set<std::string> taken;
    if (FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            const std::filesystem::path path(reinterpret_cast<const char*>(file));
            if (path.parent_path() != folder) continue;
            taken.insert(path.filename().string());
            if (!faces.family && FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
                faces.family = QString::fromUtf8(reinterpret_cast<const char*>(family));
            }
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (isFaceFile(entry.path()) && !taken.count(entry.path().filename().string())) {
            faces.unreadable.insert(entry.path().filename().string());
        }
    }
}

} // namespace

void addBundledFacesAhead() {
    auto& faces = folderFaces();
    std::lock_guard guard(faces.lock);
    addFaceFolderLocked(faces);
}

namespace {

const BundledFonts& bundledFonts() {
    static const BundledFonts fonts = [] {
        BundledFonts result;
        {
            auto& faces = folderFaces();
            std::lock_guard guard(faces.lock);
            addFaceFolderLocked(faces);
            // Unless Qt read its database before the folder was added: then the
            // faces are registered one by one below.
            if (faces.family && QFontDatabase::families().contains(*faces.family)) {
                for (const auto& file : faces.unreadable) Log::error("failLoadFont", "cannot load font file " + file);
                result.loaded = true;
                result.family = *faces.family;
            }
        }
        auto dir = resources();
        std::error_code ec;
        if (!result.loaded && dir && std::filesystem::is_directory(*dir / "fonts", ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(*dir / "fonts", ec)) {
                if (!isFaceFile(entry.path())) continue;
                const int id = QFontDatabase::addApplicationFont(QString::fromStdString(entry.path().string()));
                const auto families = QFontDatabase::applicationFontFamilies(id);
                if (id < 0 || families.isEmpty()) {
                    Log::error("failLoadFont", "cannot load font file " + entry.path().filename().string());
                    continue;
                }
                result.loaded = true;
                result.family = families.front();
            }
        }
        if (!result.loaded) {
            Log::error("failLoadFont", "no bundled font faces; text falls back to the default family");
            return result;
        }
        // The names views ask for resolve to the bundled stand-in family.
        QFont::insertSubstitution(QString::fromUtf8(rawValue(FontFamily::matterSQ)), result.family);
        QFont::insertSubstitution(QStringLiteral("Matter SQ Trial"), result.family);
        return result;
    }();
    return fonts;
}

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::bold: return QFont::Bold;
    case FontWeight::heavy: return QFont::ExtraBold;
    case FontWeight::light: return QFont::Light;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::semibold: return QFont::DemiBold;
    }
    return QFont::Normal;
}

QImage renderImage(const std::string& file, QSizeF size, qreal dpr) {
    const QString path = QString::fromStdString(file);
    const bool svg = path.endsWith(QLatin1String(".svg"));
    QSvgRenderer renderer;
    QImage bitmap;
    QSizeF natural;
    if (svg) {
        if (!renderer.load(path)) return {};
        natural = renderer.defaultSize();
    } else {
        if (!bitmap.load(path)) return {};
        natural = bitmap.deviceIndependentSize();
    }
    if (size.isEmpty()) size = natural;
    if (size.isEmpty()) return {};
    dpr = std::max<qreal>(dpr, 1);
    QImage out((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    // Fitted: the whole image inside the box, centred, proportions kept.
    QSizeF fitted = natural.scaled(size, Qt::KeepAspectRatio);
    QRectF target(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (svg) renderer.render(&painter, target);
    else painter.drawImage(target, bitmap);
    return out;
}

} // namespace

QColor hex(std::string_view text) {
    const Color c = Color::fromHex(text);
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(unit(c.red), unit(c.green), unit(c.blue), unit(c.opacity));
}

QColor mix(const QColor& color, const QColor& other, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto lerp = [t](float a, float b) { return std::clamp(a + (b - a) * static_cast<float>(t), 0.0f, 1.0f); };
    return QColor::fromRgbF(lerp(color.redF(), other.redF()), lerp(color.greenF(), other.greenF()),
                            lerp(color.blueF(), other.blueF()), lerp(color.alphaF(), other.alphaF()));
}

std::optional<QColor> findColor(std::string_view name) {
    const auto& catalogue = colorCatalogue();
    if (auto it = catalogue.find(name); it != catalogue.end()) return it->second;
    return std::nullopt;
}

QColor color(std::string_view name) {
    if (auto found = findColor(name)) return *found;
    reportMissing("Unable to load color asset named " + std::string(name) + ".");
    return missingColor;
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::All, role, color);
    }
    widget.setPalette(palette);
}

void setTextColor(QWidget& widget, std::string_view colorName) { setTextColor(widget, color(colorName)); }

void setBackgroundColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::All, QPalette::Window, color);
    palette.setColor(QPalette::All, QPalette::Base, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

std::optional<std::string> imageFile(std::string_view name) {
    auto dir = resources();
    if (!dir || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::error_code ec;
    for (const char* ext : {".svg", ".png"}) {
        auto file = *dir / "images" / (std::string(name) + ext);
        if (std::filesystem::is_regular_file(file, ec)) return file.string();
    }
    return std::nullopt;
}

namespace {

// Images drawn for views, by file, size and ratio: a page draws the same few
// icons many times over (a chevron on every card), each a file to find, parse
// and draw. Only small ones are kept, and not many.
class DrawnImages {
public:
    std::optional<QImage> find(const QString& key) {
        std::lock_guard guard(lock_);
        if (const QImage* kept = images_.object(key)) return *kept;
        return std::nullopt;
    }
    void keep(const QString& key, const QImage& image) {
        std::lock_guard guard(lock_);
        images_.insert(key, new QImage(image), image.sizeInBytes());
    }
    static DrawnImages& shared() {
        static auto* images = new DrawnImages;
        return *images;
    }

private:
    std::mutex lock_;
    QCache<QString, QImage> images_{512 * 1024};
};

} // namespace

QImage image(std::string_view name, QSizeF size, qreal devicePixelRatio) {
    const auto dir = resources();
    const QString key = QString::fromStdString(dir ? dir->string() : std::string()) + u'/' + QString::fromUtf8(name.data(), qsizetype(name.size())) +
                        u'@' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@' + QString::number(devicePixelRatio);
    if (auto kept = DrawnImages::shared().find(key)) return *kept;
    auto file = imageFile(name);
    QImage out = file ? renderImage(*file, size, devicePixelRatio) : QImage();
    if (out.isNull()) {
        reportMissing("Unable to load image asset named " + std::string(name) + ".");
        return out;
    }
    DrawnImages::shared().keep(key, out);
    return out;
}

QPixmap icon(std::string_view name, QSizeF size, std::optional<QColor> tint, qreal devicePixelRatio) {
    QImage out = image(name, size, devicePixelRatio);
    if (out.isNull()) return {};
    if (tint) {
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(), out.deviceIndependentSize()), *tint);
    }
    return QPixmap::fromImage(std::move(out));
}

namespace {
std::atomic<bool> fontsDeferred{false};
} // namespace

void deferFontRegistration() { fontsDeferred.store(true); }

bool registerFonts() {
    const bool late = fontsDeferred.exchange(false);
    const bool loaded = bundledFonts().loaded;
    // Labels measured with the stand-in faces in the meantime measure again.
    // What is on screen already drew no text (the loading screen draws none):
    // of it only the labels and buttons hear of the change, so the window is
    // not painted again whole for nothing.
    if (late && loaded && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (auto* widget : QApplication::allWidgets()) {
            if (widget->isVisible() && !qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget)) continue;
            QEvent changed(QEvent::FontChange);
            QCoreApplication::sendEvent(widget, &changed);
        }
    }
    return loaded;
}

QFont font(std::string_view face, double pixelSize) {
    if (!fontsDeferred.load()) registerFonts();
    QFont font(QString::fromUtf8(rawValue(FontFamily::matterSQ)));
    FontWeight weight = FontWeight::regular;
    if (auto dash = face.find('-'); dash != std::string_view::npos) {
        weight = fontWeightFromRaw(face.substr(dash)).value_or(FontWeight::regular);
    }
    font.setWeight(qtWeight(weight));
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

void setMissingAssetHandler(MissingAssetHandler handler) {
    std::lock_guard guard(handlerLock());
    handlerSlot() = std::move(handler);
}

// The framework's switch, so its own controls (the toggle) follow it too.
void setAnimationsEnabled(bool enabled) { velmora::setAnimationsEnabled(enabled); }
bool animationsEnabled() { return velmora::animationsEnabled(); }
int duration(int milliseconds) { return animationsEnabled() ? milliseconds : 0; }

namespace {

// The process's one answer to whether windows blend, kept on the main thread
// from the platform's compositing facility, and who wants to hear of it.
class Blending {
public:
    static Blending& shared() {
        static Blending* blending = new Blending;  // outlives every window
        return *blending;
    }
    bool blends() const { return blends_; }
    void listen(QObject& context, std::function<void()> changed) {
        listeners_.push_back({QPointer<QObject>(&context), std::move(changed)});
    }

private:
    Blending() : facility_(platform::Compositing::shared()) {
        blends_ = facility_->isActive();
        if (!blends_) Log::info("the screen does not blend windows: floating surfaces are drawn opaque");
        facility_->observeChanges([this](bool active) {
            auto apply = [this, active] { set(active); };
            auto* app = QCoreApplication::instance();
            if (app && QThread::currentThread() != app->thread()) QMetaObject::invokeMethod(app, apply, Qt::QueuedConnection);
            else apply();
        });
    }
    void set(bool blends) {
        if (blends == blends_) return;
        blends_ = blends;
        Log::info(blends ? "the screen blends windows: floating surfaces are see-through"
                         : "the screen does not blend windows: floating surfaces are drawn opaque");
        std::erase_if(listeners_, [](const Listener& l) { return l.context.isNull(); });
        // A listener may add others: those hear of the next change.
        const auto listeners = listeners_;
        for (const auto& l : listeners) {
            if (l.context) l.changed();
        }
    }
    struct Listener {
        QPointer<QObject> context;
        std::function<void()> changed;
    };
    std::shared_ptr<platform::Compositing> facility_;
    bool blends_ = true;
    std::vector<Listener> listeners_;
};

} // namespace

bool windowsBlend() { return Blending::shared().blends(); }

double surfaceRadius(double radius) { return windowsBlend() ? radius : 0; }

void whenBlendingChanges(QObject& context, std::function<void()> changed) { Blending::shared().listen(context, std::move(changed)); }

namespace {

// QWidget's own way to give a widget a new native window, for any widget.
struct NativeWindow : QWidget {
    static void remake(QWidget& widget, bool seeThrough) {
        const bool shown = widget.isVisible();
        const QRegion mask = widget.mask();
        if (shown) widget.hide();
        const auto destroy = &NativeWindow::destroy;
        (widget.*destroy)(true, true);
        applySeeThrough(widget, seeThrough);
        // A popup shown again would not be a popup: it stays closed.
        if (!shown || widget.windowType() == Qt::Popup) return;
        widget.show();
        if (!mask.isEmpty()) {
            widget.clearMask();
            widget.setMask(mask);
        }
    }
    static void applySeeThrough(QWidget& widget, bool seeThrough) {
        widget.setAttribute(Qt::WA_TranslucentBackground, seeThrough);
        // Opaque, it has its window's ground under what it paints, never what was there before.
        if (!seeThrough) widget.setAttribute(Qt::WA_NoSystemBackground, false);
    }
};

} // namespace

void seeThroughWhereBlending(QWidget& window) {
    NativeWindow::applySeeThrough(window, windowsBlend());
    QPointer<QWidget> guard(&window);
    whenBlendingChanges(window, [guard] {
        if (!guard) return;
        const bool blends = windowsBlend();
        if (guard->testAttribute(Qt::WA_TranslucentBackground) == blends) return;
        if (guard->isWindow() && guard->testAttribute(Qt::WA_WState_Created)) NativeWindow::remake(*guard, blends);
        else NativeWindow::applySeeThrough(*guard, blends);
    });
}

void fitWindowToSurface(QWidget& window, const QRegion& surface) {
    if (windowsBlend()) {
        if (!window.mask().isEmpty()) window.clearMask();
        return;
    }
    // An empty mask would be no mask at all: the whole window would show.
    const QRegion cut = surface.isEmpty() ? QRegion(0, 0, 1, 1) : surface;
    if (cut != window.mask()) window.setMask(cut);
}

void fitWindowToSurface(QWidget& window, const QPainterPath& surface) {
    fitWindowToSurface(window, QRegion(surface.simplified().toFillPolygon().toPolygon(), Qt::WindingFill));
}

void markKeyboardFocus(QWidget& control, double cornerRadius) {
    ViewHelpers::focusMark(control, color("links"), cornerRadius);
}

} // namespace style

QColor ColorAsset::color() const {
    std::call_once(once_, [this] { rgba_ = style::color(name_).rgba(); });
    return QColor::fromRgba(rgba_);
}

QImage ImageAsset::image(QSizeF size, qreal devicePixelRatio) const {
    return style::image(name_, size, devicePixelRatio);
}

QPixmap ImageAsset::pixmap(QSizeF size, qreal devicePixelRatio) const {
    return style::icon(name_, size, std::nullopt, devicePixelRatio);
}

} // namespace velmora::app
