#pragma once
// The Qt application of a widget benchmark: offscreen, reading the source
// tree's resources, made on first use and kept past the program's end.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QByteArray>

#include "Platform/Bundle.h"

namespace velmora::bench {

inline QApplication& application(const char* name) {
    static int argc = 1;
    static QByteArray program(name);
    static char* argv[] = {program.data(), nullptr};
    // Never destroyed: at exit Qt's per-thread storage may already be gone,
    // and the font cache the application would clear with it.
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

} // namespace velmora::bench
