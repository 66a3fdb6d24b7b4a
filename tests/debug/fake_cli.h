// A CLI core stand-in for the debug daemon's commands: sessions collect their output.
#ifndef QUOR_TESTS_DEBUG_FAKE_CLI_H
#define QUOR_TESTS_DEBUG_FAKE_CLI_H

#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "debug_cli.h"

namespace Quor {

struct FakeSession {
    std::string out;
    int* sub = nullptr;
};

class FakeCli : public DebugCli {
  public:
    std::vector<FakeSession*> sessions;
    std::vector<std::string> categories;
    std::mutex mu;

    void RegisterCategory(const DebugCliCategory& cat) override { categories.push_back(cat.name); }
    void Start() override {}
    void Write(void* s, const char* text, int length) override {
        std::lock_guard<std::mutex> g(mu);
        static_cast<FakeSession*>(s)->out.append(text, length);
    }
    void Subscribe(void* s, int* data) override {
        auto* fs = static_cast<FakeSession*>(s);
        delete fs->sub;
        fs->sub = data;
    }
    void Unsubscribe(void* s) override {
        auto* fs = static_cast<FakeSession*>(s);
        delete fs->sub;
        fs->sub = nullptr;
    }
    int* GetSubscriberData(void* s) override { return static_cast<FakeSession*>(s)->sub; }
    void Submit(void (*fn)(void*, int*, void*), void* arg) override {
        for (FakeSession* s : sessions) {
            if (s->sub)
                fn(s, s->sub, arg);
        }
    }
    void HelpCmds(void* s, const DebugCliCategory& cat) override {
        for (int i = 0; i < cat.numCommands; ++i) {
            Write(s, cat.commands[i].name, (int)strlen(cat.commands[i].name));
            Write(s, "\n", 1);
        }
    }
    std::string Take(FakeSession& s) {
        std::lock_guard<std::mutex> g(mu);
        std::string out;
        out.swap(s.out);
        return out;
    }
};

// Runs one command of a category in a session, as the CLI core would.
inline int RunCommand(const DebugCliCategory& cat, FakeSession& s, std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    for (int i = 0; i < cat.numCommands; ++i) {
        const DebugCliCommand& c = cat.commands[i];
        if (words[0] == c.name || (c.alias && words[0] == c.alias))
            return c.handler(&s, (int)argv.size(), argv.data());
    }
    // Not a command: the category's own handler with the category word first.
    std::string catWord = cat.name;
    argv.insert(argv.begin(), catWord.data());
    return cat.defaultHandler(&s, (int)argv.size(), argv.data());
}

}  // namespace Quor

#endif
