#include "cfg_modules.h"

#include <map>

#include "cfg_module_headers.h"

namespace Quor {

#define QUOR_STUB_DEFINE_STUB(M) \
    M* M::Instance() {           \
        static M instance;       \
        return &instance;        \
    }
#define QUOR_STUB_DEFINE_SPECIAL(M) QUOR_STUB_DEFINE_STUB(M)
#define QUOR_STUB_DEFINE_REAL(M)
#define CM_MODULE(M, TAIL, MBX, KIND) QUOR_STUB_DEFINE_##KIND(M)
#define SM_MODULE(M, TAIL, KIND) QUOR_STUB_DEFINE_##KIND(M)
#include "cfg_modules.def"

namespace {

struct Tables {
    std::vector<ModuleEntry> config, state;
    std::map<uint32_t, WncCmBase*> configClass, stationClass, stateClass;
    std::vector<WncCmBase*> cleanup;

    Tables() {
#define CM_MODULE(M, TAIL, MBX, KIND) config.push_back({M::Instance(), #M, TAIL, MBX});
#define SM_MODULE(M, TAIL, KIND) state.push_back({M::Instance(), #M, TAIL, 98});
#define CM_CLASS(CLS, M) configClass[CLS] = M::Instance();
#define ST_CLASS(CLS, M) stationClass[CLS] = M::Instance();
#define SM_CLASS(CLS, M) stateClass[CLS] = M::Instance();
#define CLEANUP_MODULE(M) cleanup.push_back(M::Instance());
#include "cfg_modules.def"
    }
};

Tables& T() {
    static Tables tables;
    return tables;
}

WncCmBase* Find(const std::map<uint32_t, WncCmBase*>& map, uint32_t cls) {
    auto it = map.find(cls);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

std::vector<ModuleEntry>& ConfigModules() {
    return T().config;
}
std::vector<ModuleEntry>& StateModules() {
    return T().state;
}
WncCmBase* ConfigModuleForClass(uint32_t cls) {
    return Find(T().configClass, cls);
}
WncCmBase* StationModuleForClass(uint32_t cls) {
    return Find(T().stationClass, cls);
}
WncCmBase* StateModuleForClass(uint32_t cls) {
    return Find(T().stateClass, cls);
}
std::vector<WncCmBase*>& CleanupModules() {
    return T().cleanup;
}

void ReplaceModule(WncCmBase* old, WncCmBase* replacement) {
    Tables& t = T();
    for (auto* list : {&t.config, &t.state})
        for (auto& e : *list)
            if (e.module == old)
                e.module = replacement;
    for (auto* map : {&t.configClass, &t.stationClass, &t.stateClass})
        for (auto& [cls, m] : *map)
            if (m == old)
                m = replacement;
    for (auto& m : t.cleanup)
        if (m == old)
            m = replacement;
}

}  // namespace Quor
