// The table descriptors, built from nos_tables.def.
#include <cstddef>
#include <vector>

#include "wnc/db/nos_rows.h"

#define NB kNosNullBit
#define XB(n) (uint64_t{1} << (n))
#define NOS_IDX_IDX true
#define NOS_IDX_NOIDX false

// The columns of every table.
#define NOS_TABLE(T, CLASS, REC, MODE, BITS, FORM, SOMEBITS) static NosColumn kColumns_##T[] = {
#define NOS_COL(T, PFX, STEM, TYPE, KEY, RECFIELD, RULE, ARG, FLAGS) \
    {#PFX #STEM,    NosType::TYPE, NOS_IDX_##KEY, RECFIELD,          \
     NosRule::RULE, ARG,           FLAGS,         offsetof(T, PFX##STEM)},
#define NOS_END(T, EXTRA) \
    }                     \
    ;
#include "wnc/db/nos_tables.def"
#undef NOS_TABLE
#undef NOS_COL
#undef NOS_END

// The table of every row class.
#define NOS_TABLE(T, CLASS, REC, MODE, BITS, FORM, SOMEBITS)                                      \
    NosTable& NosRowTraits<T>::Table() {                                                          \
        static NosTable table{#T,       CLASS,        NosMaskMode::MODE, BITS, NosSomeForm::FORM, \
                              SOMEBITS, kColumns_##T, nullptr,           0,    {}};               \
        return table;                                                                             \
    }
#define NOS_COL(...)
#define NOS_END(T, EXTRA)
#include "wnc/db/nos_tables.def"
#undef NOS_TABLE
#undef NOS_COL
#undef NOS_END

std::span<NosTable* const> NosTables() {
    static const std::vector<NosTable*> tables = [] {
        std::vector<NosTable*> list = {
#define NOS_TABLE(T, CLASS, REC, MODE, BITS, FORM, SOMEBITS) &NosRowTraits<T>::Table(),
#define NOS_COL(...)
#define NOS_END(T, EXTRA)
#include "wnc/db/nos_tables.def"
#undef NOS_TABLE
#undef NOS_COL
#undef NOS_END
        };
        for (size_t i = 0; i < list.size(); i++) {
            list[i]->number = static_cast<uint32_t>(i);
        }
        return list;
    }();
    return tables;
}
