// quor-tree ROOT: lays the appliance's folders below ROOT, as the firmware image holds them.
#include <stdio.h>

#include "util/appliance_tree.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '/') {
        fprintf(stderr, "usage: quor-tree ROOT   (ROOT an absolute path)\n");
        return 2;
    }
    std::string failed = Quor::LayApplianceTree(argv[1]);
    if (!failed.empty()) {
        fprintf(stderr, "quor-tree: %s\n", failed.c_str());
        return 1;
    }
    return 0;
}
