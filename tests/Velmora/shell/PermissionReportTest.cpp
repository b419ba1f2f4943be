// The permission report as the permission checker sees it: a separate run of
// the program, its standard output and its exit status.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "Platform/UserDefaults.h"
#include "support/ProgramSandbox.h"

using velmora::test::ProgramSandbox;

namespace {

// The simulated desktop's permissions as a running program shares them with its children.
void grant(ProgramSandbox& sandbox, const QJsonObject& permissions) {
    const auto file = sandbox.root() / "ctl" / "permissions.json";
    QFile f(QString::fromStdString(file.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(permissions).toJson());
    sandbox.environment().insert("VELMORA_SIM_PERMISSIONS", QString::fromStdString(file.string()));
}

TEST(PermissionReport, PrintsFiveLinesInOrderAndExitsZeroWhateverIsGranted) {
    struct Case {
        const char* name;
        QJsonObject permissions;
        bool extensionInstalled;
        const char* report;
    };
    const Case cases[] = {
        {"nothing granted, microphone never asked", {{"microphone", "notDetermined"}}, false,
         "accessibility: NO\nscreenRecording: NO\nfullDiskAccess: NO\nmicrophone: NO\nplugin: NO\n"},
        {"everything granted",
         {{"accessibility", true}, {"screenRecording", true}, {"fullDiskAccess", true}, {"microphone", "authorized"}}, true,
         "accessibility: YES\nscreenRecording: YES\nfullDiskAccess: YES\nmicrophone: YES\nplugin: YES\n"},
        {"denied and restricted are not granted",
         {{"accessibility", true}, {"screenRecording", "denied"}, {"fullDiskAccess", true}, {"microphone", "restricted"}}, false,
         "accessibility: YES\nscreenRecording: NO\nfullDiskAccess: YES\nmicrophone: NO\nplugin: NO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramSandbox sandbox;
        grant(sandbox, c.permissions);
        if (c.extensionInstalled) {
            std::filesystem::create_directories(sandbox.defaultsFile().parent_path());
            velmora::platform::UserDefaults(sandbox.defaultsFile()).set("extension_installed", QVariant(true));
        }
        const auto finished = sandbox.run({"-checkPermissions"});
        EXPECT_FALSE(finished.crashed);
        EXPECT_EQ(finished.exitCode, 0);
        EXPECT_EQ(finished.standardOutput.toStdString(), c.report);
        // The probe starts nothing of the application: no log is opened.
        EXPECT_FALSE(std::filesystem::exists(sandbox.log()));
    }
}

TEST(PermissionReport, TheSwitchMustBeAWholeArgumentAfterTheProgramPath) {
    struct Case {
        QStringList arguments;
        bool report;
    };
    const Case cases[] = {
        {{"-checkPermissions", "-checkPermissions"}, true},
        {{"quiet_start", "-checkPermissions"}, true},
        {{"--checkPermissions"}, false},
        {{"-checkPermissions=1"}, false},
        {{"-checkpermissions"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        ProgramSandbox sandbox;
        if (c.report) {
            const auto finished = sandbox.run(c.arguments);
            EXPECT_EQ(finished.exitCode, 0);
            EXPECT_EQ(finished.standardOutput.count('\n'), 5);
        } else {
            // The application starts normally instead and keeps running until stopped.
            auto& p = sandbox.process();
            p.setProcessEnvironment(sandbox.environment());
            p.start(QString::fromStdString(sandbox.program().string()), c.arguments);
            ASSERT_TRUE(p.waitForStarted(10000));
            EXPECT_TRUE(sandbox.waitForLog("starting up - version"));
            EXPECT_FALSE(p.readAllStandardOutput().contains("accessibility:"));
            EXPECT_EQ(sandbox.interrupt(), 0);
        }
    }
}

} // namespace
