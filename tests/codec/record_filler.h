// Fills a record of any class with pseudo-random values through the registry.
#ifndef QUOR_TESTS_CODEC_RECORD_FILLER_H
#define QUOR_TESTS_CODEC_RECORD_FILLER_H

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "nms/nms_registry.h"

namespace codectest {

class RecordFiller {
  public:
    explicit RecordFiller(uint32_t seed) : rng_(seed) {}

    // A record of cls with every field set; texts live in this filler.
    std::vector<uint8_t> Fill(const Quor::Nms::ClassInfo& cls) {
        std::vector<uint8_t> rec(cls.recordSize, 0);
        uint64_t mask = Next();
        std::memcpy(rec.data(), &mask, sizeof mask);
        for (const Quor::Nms::FieldInfo& f : cls.Fields()) {
            FillField(f, rec.data());
        }
        return rec;
    }

    void FillField(const Quor::Nms::FieldInfo& f, void* rec) {
        using Quor::Nms::FieldKind;
        uint8_t* p = Quor::Nms::FieldBytes(f, rec);
        switch (f.kind) {
            case FieldKind::Text: {
                int len = static_cast<int>(Next() % 24);
                if (len == 0) {
                    Quor::Nms::SetText(f, rec, (Next() & 1) ? nullptr : "");
                    break;
                }
                std::string s;
                for (int i = 0; i < len; ++i) {
                    s += static_cast<char>('!' + Next() % 90);
                }
                texts_.push_back(s);
                Quor::Nms::SetText(f, rec, texts_.back().c_str());
                break;
            }
            case FieldKind::Chars:
            case FieldKind::Bytes:
                for (uint32_t i = 0; i < f.size; ++i) {
                    p[i] = static_cast<uint8_t>(Next());
                }
                if (f.kind == FieldKind::Chars && f.size > 2) {
                    p[f.size / 2] = 0;  // a text with other bytes after its zero
                }
                break;
            case FieldKind::ByteArray: {
                NmsByteArray_t a{};
                a.m_Length = static_cast<uint32_t>(Next() % 41);
                for (uint32_t i = 0; i < a.m_Length; ++i) {
                    a.m_Buf[i] = static_cast<uint8_t>(Next());
                }
                std::memcpy(p, &a, sizeof a);
                break;
            }
            default:
                for (uint32_t i = 0; i < f.size; ++i) {
                    p[i] = static_cast<uint8_t>(Next());
                }
        }
    }

    // Changes the field so that it no longer equals its old value.
    void Alter(const Quor::Nms::FieldInfo& f, void* rec) {
        using Quor::Nms::FieldKind;
        uint8_t* p = Quor::Nms::FieldBytes(f, rec);
        if (f.kind == FieldKind::Text) {
            const char* old = Quor::Nms::GetText(f, rec);
            texts_.push_back(std::string(old ? old : "") + "#");
            Quor::Nms::SetText(f, rec, texts_.back().c_str());
        } else if (f.kind == FieldKind::ByteArray) {
            NmsByteArray_t a;
            std::memcpy(&a, p, sizeof a);
            a.m_Buf[a.m_Length] ^= 0x5A;
            a.m_Length += 1;
            std::memcpy(p, &a, sizeof a);
        } else {
            p[f.size - 1] ^= 0x80;
        }
    }

  private:
    uint64_t Next() { return rng_(); }
    std::mt19937_64 rng_;
    std::deque<std::string> texts_;
};

inline uint64_t FullMask(const Quor::Nms::ClassInfo& cls) {
    uint64_t m = 0;
    for (const Quor::Nms::FieldInfo& f : cls.Fields()) {
        m |= f.mask;
    }
    return m;
}

inline void SetMask(void* rec, uint64_t mask) {
    std::memcpy(rec, &mask, sizeof mask);
}

}  // namespace codectest

#endif
