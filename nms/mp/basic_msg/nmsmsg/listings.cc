#include "listings.h"

#include <cstdio>

#include "names.h"
#include "nms/nms_registry.h"
#include "op_text.h"

namespace Quor::NmsMsg {

namespace {

void PrintClass(const Nms::ClassInfo& c) {
    std::printf("%u %s %s \"%s\" %s\n", c.classType, c.recordName, c.enumName,
                c.displayName ? c.displayName : "", c.structName);
    for (const Nms::FieldInfo& f : c.Fields())
        std::printf("  %s %s\n", f.shortName, f.typeName);
}

}  // namespace

int ClassesCommand(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: nmsmsg classes [CLASS]\n");
        return 2;
    }
    if (argc == 1) {
        const Nms::ClassInfo* c = FindClassByName(argv[0]);
        if (c == nullptr) {
            std::fprintf(stderr, "nmsmsg: unknown class %s\n", argv[0]);
            return 1;
        }
        PrintClass(*c);
        return 0;
    }
    for (const Nms::ClassInfo& c : Nms::Classes())
        PrintClass(c);
    return 0;
}

int EnumsCommand(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: nmsmsg enums [NAME]\n");
        return 2;
    }
    if (argc == 0) {
        ListHeaderEnums();
        for (const Nms::EnumInfo& e : Nms::Enums())
            std::printf("%s %u\n", e.name, e.valueCount);
        return 0;
    }
    if (PrintHeaderEnum(argv[0]))
        return 0;
    const Nms::EnumInfo* e = FindEnumByName(argv[0]);
    if (e == nullptr) {
        std::fprintf(stderr, "nmsmsg: unknown enumeration %s\n", argv[0]);
        return 1;
    }
    for (const Nms::EnumValue& v : e->Values()) {
        const char* text = v.text ? v.text : (e->fallback ? e->fallback : "");
        std::printf("%d %s \"%s\"\n", v.value, v.name ? v.name : "-", text);
    }
    return 0;
}

}  // namespace Quor::NmsMsg
