#include "Velmora/shell/Launch.h"

#include <QCoreApplication>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

int launch(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Log::configure();
    Log::info([] { return "velmora starting, bundle " + platform::Bundle::identifier(); });
    return 0;
}

} // namespace velmora::app
