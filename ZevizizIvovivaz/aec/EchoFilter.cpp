#include "ZevizizIvovivaz/aec/EchoFilter.h"

#include "Platform/Module.h"

#define VELMORA_ECHO_FILTER_STRINGIFY_(x) #x
#define VELMORA_ECHO_FILTER_STRINGIFY(x) VELMORA_ECHO_FILTER_STRINGIFY_(x)

namespace velmora::audio::aec {

namespace {

platform::Module<EchoFilterModule>& filters() {
    // Filters may outlive the statics' destruction; so does this.
    static auto* m = new platform::Module<EchoFilterModule>(
        {"the echo canceller module", VELMORA_ECHO_FILTER_MODULE_NAME, VELMORA_ECHO_FILTER_MODULE_FILE,
         VELMORA_ECHO_FILTER_STRINGIFY(VELMORA_ECHO_FILTER_ENTRY), "gave no filters"});
    return *m;
}

} // namespace

std::expected<EchoFilterModule*, std::string> EchoFilterModule::shared() { return filters().shared(); }
void EchoFilterModule::setLocation(std::optional<std::string> file) { filters().setLocation(std::move(file)); }

} // namespace velmora::audio::aec
