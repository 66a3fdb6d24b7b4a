#include "XmlStore.h"

namespace Quor {

namespace {
const char kXmlVersion[] = "4.1.61";
}

XmlStore* XmlStore::Instance() {
    static XmlStore store;
    return &store;
}

const char* XmlStore::getXMLVersion() const {
    return kXmlVersion;
}

}  // namespace Quor
