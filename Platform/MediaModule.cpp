#include "Platform/MediaModule.h"

#include "Platform/Module.h"

#define VELMORA_MEDIA_STRINGIFY_(x) #x
#define VELMORA_MEDIA_STRINGIFY(x) VELMORA_MEDIA_STRINGIFY_(x)

namespace velmora::platform {

namespace media_module {
namespace {

Module<MediaModule>& media() {
    // Players may outlive the statics' destruction; so does this.
    static auto* m = new Module<MediaModule>({"the media module", VELMORA_MEDIA_MODULE_NAME, VELMORA_MEDIA_MODULE_FILE,
                                              VELMORA_MEDIA_STRINGIFY(VELMORA_MEDIA_ENTRY), "gave no players"});
    return *m;
}

} // namespace
} // namespace media_module

std::expected<MediaModule*, std::string> MediaModule::load(const std::string& file) { return media_module::media().load(file); }
std::expected<MediaModule*, std::string> MediaModule::shared() { return media_module::media().shared(); }
void MediaModule::setLocation(std::optional<std::string> file) { media_module::media().setLocation(std::move(file)); }

} // namespace velmora::platform
