#include "Velmora/shell/Launch.h"

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Bundle.h"
#include "Platform/sim/SimulatedControlChannel.h"
#include "Platform/sim/SimulatedScenario.h"
#include "VelmoraKit/core/Log.h"

namespace velmora::app {

namespace {

// "--scenario FILE" (or "--scenario=FILE"), else $VELMORA_SCENARIO.
std::optional<std::string> scenarioArgument(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--scenario" && i + 1 < arguments.size()) return arguments[i + 1].toStdString();
        if (arguments[i].startsWith("--scenario=")) return arguments[i].mid(11).toStdString();
    }
    if (const char* env = std::getenv("VELMORA_SCENARIO"); env && *env) return std::string(env);
    return std::nullopt;
}

} // namespace

int launch(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Log::configure();
    Log::info([] { return "velmora starting, bundle " + platform::Bundle::identifier(); });

    // On this machine the desktop is simulated: a named scenario sets it up and
    // the control channel lets a person or a test drive it while the program runs.
    const auto scenario = scenarioArgument(app.arguments());
    if (!scenario) return 0;
    if (auto loaded = platform::sim::SimulatedScenario::shared().loadFile(*scenario); !loaded) {
        Log::error("scenarioLoad", [&] { return "could not load scenario " + *scenario + ": " + loaded.error(); });
        return 1;
    }
    auto channel = platform::sim::SimulatedControlChannel::start();
    if (!channel) {
        Log::error("controlChannel", [&] { return "could not open the control channel: " + channel.error(); });
        return 1;
    }
    Log::info([&] { return "simulated desktop from " + *scenario + ", control channel at " + (*channel)->socketPath(); });
    return app.exec();
}

} // namespace velmora::app
