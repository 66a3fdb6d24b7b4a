#include "quor_conf.h"

#include <string.h>

#include "util/NmsCfgFileBase.h"

namespace Quor {

namespace {
const char kQuorConf[] = "quor.conf";
}

bool QuorConfValue(const char* key, std::string& value) {
    NmsCfgFileBase file;
    if (file.Init(kQuorConf, false) != 0)
        return false;
    const char* v = file.GetCfgParmValue(key);
    if (v == nullptr)
        return false;
    value = v;
    return true;
}

int SetQuorConfValue(const char* key, const char* value) {
    NmsCfgFileBase file;
    int r = file.Init(kQuorConf, true);
    if (r != 0)
        return r;
    r = file.UpdateCfgParmString(key, value, static_cast<int>(strlen(value)));
    if (r != 0)
        return r;
    return file.GenerateNewCfgFile();
}

}  // namespace Quor
