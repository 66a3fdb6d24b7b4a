/*
 * Editor of KEY=value files (interface files, the hosts file, the controller's
 * template configuration, the DHCP client's information file, ...).
 *
 * Init reads the file into an ordered map plus a list in file order; the caller reads
 * and changes parameters in memory; GenerateNewCfgFile writes the whole file anew.
 * The first write of an object keeps the previous file as <path>.bak.  A file kind with
 * another grammar or layout overrides ParseCommandLine and UpdateChangesToCfg.
 */
#ifndef QUOR_UTIL_NMSCFGFILEBASE_H
#define QUOR_UTIL_NMSCFGFILEBASE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>

namespace Quor {

struct _NmsConfigParm_t {
    static constexpr int kNameMax = 64;
    static constexpr int kValueMax = 256;
    char parm_name[kNameMax + 1];
    char parm_value[kValueMax + 1];
};

// Byte comparison of NUL-terminated keys.
struct ltstr {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

class NmsCfgFileBase {
  public:
    // Results (besides 0 for success).
    static constexpr int kResourceFailure = static_cast<int>(0xFFF50002);  // no memory / record
    static constexpr int kFileFailure = static_cast<int>(0xFFF50004);      // open, backup, write
    static constexpr int kInvalidArgument = static_cast<int>(0xFFF50007);  // bad argument/state
    static constexpr int kNotFound = static_cast<int>(0xFFF50008);         // no such parameter

    NmsCfgFileBase();
    virtual ~NmsCfgFileBase();
    NmsCfgFileBase(const NmsCfgFileBase&) = delete;
    NmsCfgFileBase& operator=(const NmsCfgFileBase&) = delete;

    // Reads the file at path (created empty when missing and create is set).
    virtual int Init(const char* path, bool create);
    // One logical line to a new parameter (owned by the caller of this call) or NULL.
    virtual _NmsConfigParm_t* ParseCommandLine(char* line);
    // Writes the whole content to the open file; 0 or an error code.
    virtual int UpdateChangesToCfg(FILE* fp);

    bool IsValid() const { return m_Valid; }
    _NmsConfigParm_t* GetParmHandle(const char* name, bool create);
    const char* GetCfgParmValue(const char* name);

    int UpdateCfgParmString(const char* name, const char* text, int length);
    int UpdateCfgParmIp(const char* name, uint32_t hostOrderAddr);
    int UpdateCfgParmInt(const char* name, uint32_t value);
    int UpdateCfgParmBool(const char* name, bool value);
    int UpdateCfgParmMac(const char* name, const unsigned char* mac);
    void DeleteCfgParm(const char* name);

    // Writes the file when a parameter changed since the last write.
    int GenerateNewCfgFile();

    // The first character that is not a blank, tab, single quote or line feed.
    static char* StripLeadingBlank(char* text);
    // Renames the file to <path>.bak.
    int RenameToBackupCfgFile();
    // Removes the first list entry of the key; the record stays in the map.
    void RemoveCfgParmFromList(const char* name);
    void Cleanup();

  protected:
    // Allocates a parameter from a key and value; NULL (with an error line, allocFailure
    // when memory runs out) when either does not fit.  For derived grammars.
    static _NmsConfigParm_t* NewParm(const char* name, size_t nameLen, const char* value,
                                     size_t valueLen, const char* allocFailure);
    const std::list<_NmsConfigParm_t*>& Parms() const { return m_ParmList; }

    std::string m_FileName;
    std::map<const char*, _NmsConfigParm_t*, ltstr> m_ParmMap;
    std::list<_NmsConfigParm_t*> m_ParmList;
    bool m_Modified;
    bool m_BackupDone;
    bool m_Valid;

  private:
    void AddParsed(_NmsConfigParm_t* parm);
    int KeepBackup();
    int CheckedUpdate(const char* name, const char* value);
};

}  // namespace Quor

#endif
