// Runs the real tshark with quor.so loaded from the build tree: a temporary HOME whose
// personal plug-in folder links the built plug-in, so nothing depends on an installation.
#pragma once

#include <string>
#include <vector>

namespace Quor::Test {

struct TsharkResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

class TsharkSession {
  public:
    TsharkSession();
    ~TsharkSession();
    TsharkSession(const TsharkSession&) = delete;
    TsharkSession& operator=(const TsharkSession&) = delete;

    // Links the built plug-in once more into the plug-in folder under another name.
    void AddPluginCopy(const std::string& name) const;

    // A file path inside the session's temporary folder (readable by tshark).
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs tshark with args; ends it after timeout_s seconds.
    TsharkResult Run(const std::vector<std::string>& args, int timeout_s = 60) const;

    // The built plug-in.
    static std::string PluginPath();

  private:
    std::string dir_;
};

// Splits text into lines without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace Quor::Test
