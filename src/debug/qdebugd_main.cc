// qdebugd [cleanup]
#include "qdebugd.h"

int main(int argc, char** argv) {
    return Quor::QdebugdMain(argc, argv);
}
