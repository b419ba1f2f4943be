#pragma once
// The backend the whole-program benchmarks start velmora against. By default
// `make run`'s own: the local stack with the Learn checklist, whose fourteen
// tutorials are unfinished, so a returning user lands on the Learn page.
// With "ask" among the arguments, the local stack alone: its checklist is
// empty, every tutorial counts as done, and the program lands on Ask.
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/LocalStack.h"
#include "support/TutorialBackend.h"

namespace velmora::bench {

struct UserStack {
    explicit UserStack(bool withTutorials) {
        if (withTutorials) learn.emplace(stack.backend);
    }
    test::LocalStack stack;
    std::optional<test::TutorialBackend> learn;

    const char* name() const { return learn ? "make run's stack (Learn checklist unfinished)" : "the stack without tutorials"; }
};

// Takes "ask" or "learn" out of the arguments; true for "learn" (the default).
inline bool takeStackChoice(std::vector<std::string>& arguments) {
    bool learn = true;
    std::erase_if(arguments, [&](const std::string& a) {
        if (a != "ask" && a != "learn") return false;
        learn = a == "learn";
        return true;
    });
    return learn;
}

// The page the program last landed on, as its log says ("learnVelmora",
// "ask_velmora(nil)", ...); "unknown" when the log names none.
inline std::string landedPage(const std::string& log) {
    static const std::regex landing(R"(state set to signedIn\(landing\(([^)]*\)?)\)\))");
    std::string page = "unknown";
    for (auto it = std::sregex_iterator(log.begin(), log.end(), landing); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] != "loading") page = (*it)[1];
    }
    return page;
}

} // namespace velmora::bench
