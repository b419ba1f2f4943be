// A signed-in start of velmora to the first paint of its landing page's
// content (the sidebar and the first page), side by side with the first
// paint of a minimal Qt Widgets program's text (bench/shell/minimal_window).
// The profile signs in once against the fake backend of `make run`'s stack
// (landing on Learn; with "ask", the stack without tutorials, landing on Ask) and
// keeps its session in a secret store of its own (a private session bus and
// keyring), as on a desktop; each run then starts a fresh process that
// restores that session on the `make run` desktop. The paint is reported by
// a preloaded probe (bench/shell/first_content_probe).
//
//   bench_first_content [runs] [baseline] [learn|ask]
//
// Default 10 runs of each, interleaved. `baseline` names another build's
// velmora program (its resources folder beside it), started in the same
// runs with the same profile, so that two builds compare under one load;
// its libraries are taken from a lib folder beside it when there is one, and
// the modules it loads from beside itself are copied with it.
#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ProbedStart.h"
#include "UserStack.h"
#include "support/PrivateSecretStore.h"
#include "support/ProgramSandbox.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using velmora::bench::median;
using velmora::bench::Series;
using velmora::bench::timeToProbe;
using velmora::test::LocalStack;
using velmora::test::PrivateSecretStore;
using velmora::test::ProgramSandbox;

namespace {

// The landing page's content, and the minimal program's one label.
constexpr const char* velmoraContent = "landingContent";
constexpr const char* minimalText = "firstText";

// Signs the sandbox's profile in through the control channel and quits, so
// that the next starts restore the session; what failed, if anything.
const char* signInOnce(ProgramSandbox& sandbox, const QString& scenario) {
    if (!sandbox.start({"--scenario", scenario})) return "the program did not start";
    if (!sandbox.waitForLog("state set to firstInstall")) return "no first-install page";
    if (!sandbox.send(R"({"event": "completeFirstInstall"})")["ok"].toBool()) return "the first install was not completed";
    if (!sandbox.waitForLog("state set to signedOut(nil)")) return "no sign-in page";
    const QByteArray signIn = QByteArray(R"({"event": "signIn", "email": ")") + LocalStack::testEmail + R"(", "password": ")" +
                              LocalStack::testPassword + R"("})";
    if (!sandbox.send(signIn)["ok"].toBool()) return "the sign-in was refused";
    if (!sandbox.waitForLog("startup done")) return "the signed-in services did not start";
    if (sandbox.interrupt() != 0) return "the program did not end cleanly";
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool withTutorials = velmora::bench::takeStackChoice(args);
    const int runs = args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 10;
    const std::optional<fs::path> baseline = args.size() > 1 ? std::optional<fs::path>(fs::absolute(args[1])) : std::nullopt;
    if (baseline && !fs::exists(*baseline)) {
        std::fprintf(stderr, "%s is missing\n", baseline->c_str());
        return 1;
    }
    const fs::path probe = VELMORA_FIRST_CONTENT_PROBE;
    const fs::path minimal = VELMORA_MINIMAL_WINDOW;
    for (const auto& needed : {probe, minimal}) {
        if (!fs::exists(needed)) {
            std::fprintf(stderr, "%s is missing: build the benchmarks first\n", needed.c_str());
            return 1;
        }
    }
    if (auto why = PrivateSecretStore::unavailable()) {
        std::printf("skipped: a signed-in start needs a secret store, and %s\n", why->c_str());
        return 0;
    }
    PrivateSecretStore store;
    if (auto failed = store.start()) {
        std::fprintf(stderr, "the secret store did not start: %s\n", failed->c_str());
        return 1;
    }
    const QString scenario = QString(VELMORA_FIXTURES_DIR) + "/desktop/run.json";

    velmora::bench::UserStack user(withTutorials);
    LocalStack& stack = user.stack;
    ProgramSandbox sandbox;
    // The shipped level: the log's own cost is part of a start.
    sandbox.setLogLevel("info");
    sandbox.setConfig(stack.configYaml(sandbox.root()));
    sandbox.environment().insert("DBUS_SESSION_BUS_ADDRESS", store.busAddress());
    if (const char* failed = signInOnce(sandbox, scenario)) {
        std::fprintf(stderr, "signing in: %s\n%s\n", failed, sandbox.logText().c_str());
        return 1;
    }

    // The baseline beside the program, with its own resources and the same configuration.
    const fs::path baselineCopy = sandbox.root() / "baseline" / "velmora";
    if (baseline) {
        fs::create_directories(baselineCopy.parent_path());
        fs::copy_file(*baseline, baselineCopy);
        fs::copy(baseline->parent_path() / "resources", baselineCopy.parent_path() / "resources", fs::copy_options::recursive);
        // The modules it loads from beside itself (network, secret store, media), when it has them there.
        for (const auto& entry : fs::directory_iterator(baseline->parent_path())) {
            const auto name = entry.path().filename().string();
            if (entry.is_regular_file() && name.starts_with("lib") && name.ends_with(".so")) fs::copy_file(entry.path(), baselineCopy.parent_path() / name);
        }
        fs::copy_file(sandbox.program().parent_path() / "resources" / "config.yaml", baselineCopy.parent_path() / "resources" / "config.yaml",
                      fs::copy_options::overwrite_existing);
    }

    auto velmoraEnvironment = sandbox.environment();
    velmoraEnvironment.insert("VELMORA_PAINT_TARGET", velmoraContent);
    auto baselineEnvironment = velmoraEnvironment;
    if (baseline && fs::is_directory(baseline->parent_path() / "lib"))
        baselineEnvironment.insert("LD_LIBRARY_PATH", QString::fromStdString((baseline->parent_path() / "lib").string()));
    auto minimalEnvironment = sandbox.environment();
    minimalEnvironment.insert("VELMORA_PAINT_TARGET", minimalText);
    Series velmora{"velmora (signed-in content)"}, before{"baseline (signed-in content)"}, qt{"minimal Qt Widgets text"};
    // One run of each first, not counted: the programs' files into the page cache.
    const std::vector<std::string> arguments{"--scenario", scenario.toStdString()};
    for (int i = -1; i < runs; ++i) {
        // The two builds take turns at going first: the second of a pair
        // finds the secret store and the backend just woken by the first.
        std::optional<velmora::bench::Start> a, c;
        const auto runVelmora = [&] { a = timeToProbe(sandbox.program(), arguments, velmoraEnvironment, probe); };
        const auto runBaseline = [&] {
            if (baseline) c = timeToProbe(baselineCopy, arguments, baselineEnvironment, probe);
        };
        if (i % 2 == 0) {
            runVelmora();
            runBaseline();
        } else {
            runBaseline();
            runVelmora();
        }
        const auto b = timeToProbe(minimal, {}, minimalEnvironment, probe);
        if (!a || (baseline && !c) || !b) {
            std::fprintf(stderr, "run %d: %s painted nothing within 60 s\n", i, !a ? "velmora" : !b ? "the minimal program" : "the baseline");
            if (!b) return 1;
            std::fprintf(stderr, "%s\n", sandbox.logText().c_str());
            return 1;
        }
        if (i < 0) continue;
        velmora.wall.push_back(a->wallMs);
        velmora.cpu.push_back(a->cpuMs);
        qt.wall.push_back(b->wallMs);
        qt.cpu.push_back(b->cpuMs);
        std::printf("run %2d: velmora %7.1f ms (CPU %5.1f ms)", i + 1, a->wallMs, a->cpuMs);
        if (c) {
            before.wall.push_back(c->wallMs);
            before.cpu.push_back(c->cpuMs);
            std::printf("   baseline %7.1f ms (CPU %5.1f ms)", c->wallMs, c->cpuMs);
        }
        std::printf("   minimal %7.1f ms (CPU %5.1f ms)\n", b->wallMs, b->cpuMs);
    }
    std::printf("\nagainst %s, on the page %s\n", user.name(), velmora::bench::landedPage(sandbox.logText()).c_str());
    std::printf("%-30s %9s %9s %9s %12s\n", "spawn to first content", "median", "min", "max", "CPU median");
    std::vector<const Series*> shown{&velmora};
    if (baseline) shown.push_back(&before);
    shown.push_back(&qt);
    for (const auto* s : shown)
        std::printf("%-30s %7.1f ms %6.1f ms %6.1f ms %9.1f ms\n", s->name, median(s->wall), s->min(), s->max(), median(s->cpu));
    std::printf("\n");
    for (const auto* s : shown) {
        if (s == &qt) continue;
        std::printf("%s / minimal (medians): %.2fx wall (goal <= 2.5x), %.2fx CPU\n", s == &velmora ? "velmora" : "baseline",
                    median(s->wall) / median(qt.wall), median(s->cpu) / median(qt.cpu));
    }
    return 0;
}
