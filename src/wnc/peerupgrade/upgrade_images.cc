// The list of stored images and the removal of one.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "upgrade_ops.h"
#include "util/quor_root.h"

namespace Quor::PeerUpgrade {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path) == 0 ? 0 : -1;
}

int ListImages() {
    std::string dir = QuorPath(kImagesDir);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        printf("Error: %s: %s\n", kImagesDir, strerror(errno));
        return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st;
        if (name.empty() || name[0] == '.' ||
            stat((dir + "/" + name + "/setup.sh").c_str(), &st) != 0)
            continue;
        for (const char* prefix : {kImagePrefix, kOemImagePrefix}) {
            if (name.compare(0, strlen(prefix), prefix) == 0) {
                names.push_back(name.substr(strlen(prefix)));
                break;
            }
        }
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
        printf("%s\n", n.c_str());
    return 0;
}

// Removes one stored image: its folder under the images folder (no symbolic link is
// followed) and its packed form.
int RemoveImage(const std::string& version) {
    if (!ValidVersion(version)) {
        printf("Error: Invalid image version.\n");
        return 1;
    }
    std::string dir = QuorPath(std::string(kImagesDir) + kImagePrefix + version);
    struct stat st, setup;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        lstat((dir + "/setup.sh").c_str(), &setup) != 0) {
        printf("Error: Image '%s' not found.\n", version.c_str());
        return 1;
    }
    std::string tar = dir + ".tar";
    if (unlink(tar.c_str()) != 0 && errno != ENOENT)
        fprintf(stderr, "Error: cannot remove %s: %s\n", tar.c_str(), strerror(errno));
    if (nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0) {
        fprintf(stderr, "Error: cannot remove %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int UpgradeImages(const Words& w) {
    if (w.size() == 2)
        return ListImages();
    if (w.size() == 4) {
        if (!EqualsNoCase(w[2], "remove")) {
            printf("Error:  upgrade images %s - invalid command.\n", w[2].c_str());
            return 1;
        }
        return RemoveImage(w[3]);
    }
    printf("Error: Invalid number of arguments.\n");
    return 1;
}

}  // namespace Quor::PeerUpgrade
