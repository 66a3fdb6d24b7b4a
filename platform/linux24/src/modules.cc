// The module loader: shared objects loaded in order like insmod, their load-time
// parameters, use counts and unloading in reverse order.
#include <dlfcn.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux24/khost.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"

struct module {
    std::string name;
    void* handle = nullptr;
    std::atomic<int> use_count{0};
    struct Param {
        std::string name;
        std::string type;
        std::string desc;
        void* addr;
    };
    std::vector<Param> params;
    std::vector<char*> strings;  // the values of string parameters, freed with the module
    module() = default;
    module(const module&) = delete;
    module& operator=(const module&) = delete;
    ~module() {
        for (char* s : strings)
            free(s);
    }
};

namespace {

std::vector<std::unique_ptr<module>> g_modules;  // in load order
module* g_loading = nullptr;                     // being loaded (parameters register)
module* g_initializing = nullptr;                // running its init

// Stores text into a parameter of the given type; false when it does not fit.
bool SetParam(module& mod, const module::Param& p, const std::string& text) {
    char type = p.type.empty() ? 'i' : p.type.back();
    if (type == 's') {
        char* copy = strdup(text.c_str());
        if (!copy)
            return false;
        mod.strings.push_back(copy);
        *static_cast<char**>(p.addr) = copy;
        return true;
    }
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 0);
    if (errno || *end)
        return false;
    switch (type) {
        case 'b':
            if (v < -128 || v > 255)
                return false;
            *static_cast<unsigned char*>(p.addr) = (unsigned char)v;
            return true;
        case 'h':
            if (v < SHRT_MIN || v > USHRT_MAX)
                return false;
            *static_cast<short*>(p.addr) = (short)v;
            return true;
        case 'i':
            if (v < INT_MIN || v > (long long)UINT_MAX)
                return false;
            *static_cast<int*>(p.addr) = (int)v;
            return true;
        case 'l':
            *static_cast<long*>(p.addr) = (long)v;
            return true;
        default:
            return false;
    }
}

std::string BaseName(const std::string& path) {
    std::string base = path.substr(path.rfind('/') + 1);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0)
        base.resize(base.size() - 3);
    return base;
}

}  // namespace

struct module* QuorInitializingModule() {
    return g_initializing;
}

extern "C" {

void __quor_mod_inc_use_count(struct module* mod) {
    if (mod)
        mod->use_count++;
}
void __quor_mod_dec_use_count(struct module* mod) {
    if (mod)
        mod->use_count--;
}
int __quor_mod_use_count(struct module* mod) {
    return mod ? mod->use_count.load() : 0;
}
int try_inc_mod_count(struct module* mod) {
    if (mod)
        mod->use_count++;
    return 1;
}
const char* __quor_mod_name(struct module* mod) {
    return mod ? mod->name.c_str() : "kernel";
}

void __quor_mod_register_param(const char* name, const char* type, void* addr) {
    if (g_loading)
        g_loading->params.push_back({name, type, "", addr});
}
void __quor_mod_register_param_desc(const char* name, const char* desc) {
    if (!g_loading)
        return;
    for (auto& p : g_loading->params) {
        if (p.name == name)
            p.desc = desc;
    }
}

}  // extern "C"

namespace Quor::Khost {

int LoadModule(const std::string& spec, const std::string& module_dir, std::string* error) {
    std::string file = spec, args;
    size_t colon = spec.find(':');
    if (colon != std::string::npos) {
        file = spec.substr(0, colon);
        args = spec.substr(colon + 1);
    }
    std::string path = file.find('/') != std::string::npos ? file : module_dir + "/" + file + ".so";
    auto mod = std::make_unique<module>();
    mod->name = BaseName(file);
    for (auto& m : g_modules) {
        if (m->name == mod->name) {
            *error = mod->name + ": module already loaded";
            return -EEXIST;
        }
    }

    g_loading = mod.get();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    g_loading = nullptr;
    if (!handle) {
        *error = std::string(dlerror());
        return -ENOENT;
    }
    mod->handle = handle;
    auto bind = reinterpret_cast<void (*)(struct module*)>(dlsym(handle, "__quor_kmod_bind"));
    auto init = reinterpret_cast<int (*)()>(dlsym(handle, "init_module"));
    if (!bind || !init) {
        *error = path + ": not a kernel module (no init_module)";
        dlclose(handle);
        return -ENOEXEC;
    }
    bind(mod.get());

    // Parameters in the order given, as insmod applies them.
    size_t pos = 0;
    while (!args.empty() && pos <= args.size()) {
        size_t comma = args.find(',', pos);
        std::string item =
            args.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? args.size() + 1 : comma + 1;
        size_t eq = item.find('=');
        std::string name = item.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        const module::Param* param = nullptr;
        for (auto& p : mod->params) {
            if (p.name == name)
                param = &p;
        }
        if (!param) {
            *error = mod->name + ": invalid parameter " + name;
            dlclose(handle);
            return -EINVAL;
        }
        if (eq == std::string::npos || !SetParam(*mod, *param, value)) {
            *error = mod->name + ": invalid value '" + value + "' for parameter " + name;
            dlclose(handle);
            return -EINVAL;
        }
    }

    int rc;
    {
        KernelSection k;
        g_initializing = mod.get();
        rc = init();
        g_initializing = nullptr;
    }
    if (rc != 0) {
        *error = mod->name + ": init_module: " + (rc < 0 ? strerror(-rc) : "failed") + " (" +
                 std::to_string(rc) + ")";
        dlclose(handle);
        return rc < 0 ? rc : -EIO;
    }
    printk(KERN_INFO "khost: module %s loaded\n", mod->name.c_str());
    KernelSection k;
    g_modules.push_back(std::move(mod));
    return 0;
}

int UnloadLastModule(std::string* name) {
    if (g_modules.empty())
        return -ENOENT;
    module* mod = g_modules.back().get();
    *name = mod->name;
    KernelSection k;
    if (mod->use_count.load() != 0)
        return -EBUSY;
    auto cleanup = reinterpret_cast<void (*)()>(dlsym(mod->handle, "cleanup_module"));
    if (cleanup)
        cleanup();
    printk(KERN_INFO "khost: module %s unloaded\n", mod->name.c_str());
    dlclose(mod->handle);
    g_modules.pop_back();
    return 0;
}

size_t LoadedModuleCount() {
    return g_modules.size();
}

std::vector<std::pair<std::string, int>> LoadedModules() {
    std::vector<std::pair<std::string, int>> out;
    for (auto& m : g_modules)
        out.emplace_back(m->name, m->use_count.load());
    return out;
}

}  // namespace Quor::Khost
