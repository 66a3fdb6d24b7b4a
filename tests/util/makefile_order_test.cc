// The top-level Makefile under a parallel make on a machine without the packages: the
// configure step must not start before the packages' installation has ended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void WriteScript(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
    ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
}

TEST(MakefileOrder, ConfigureWaitsForTheDependencies) {
    const char* source = std::getenv("QUOR_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    char tmpl[] = "/tmp/makefile-order.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(mkdir((dir + "/scripts").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/bin").c_str(), 0755), 0);
    ASSERT_EQ(system(("cp " + std::string(source) + "/Makefile " + dir + "/ && touch " + dir +
                      "/CMakeLists.txt " + dir + "/CMakePresets.json")
                         .c_str()),
              0);
    // The installation takes a while, as a real one does; configure and build check that
    // it has ended when they start.
    WriteScript(dir + "/scripts/install-deps", "#!/bin/sh\nsleep 1\ntouch installed\n");
    WriteScript(dir + "/bin/cmake",
                "#!/bin/sh\n"
                "[ -f installed ] || { echo \"cmake $* ran before the packages\" >&2; exit 1; }\n"
                "case \"$1\" in --preset) mkdir -p build && touch build/build.ninja ;; esac\n");
    const std::string run = "cd " + dir + " && PATH=" + dir + "/bin:$PATH make -s -j 8 build 2>&1";
    FILE* p = popen(run.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    int status = pclose(p);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("ran before the packages"), std::string::npos) << out;
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
