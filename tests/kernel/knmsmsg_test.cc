// knmsmsg's hash table, block allocator and script runner on the kernel layer.
#include <gtest/gtest.h>
#include <linux/interrupt.h>
#include <linux/sched.h>
#include <linux/spinlock.h>
#include <linux24/khost.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "util/balloc.h"
#include "util/hash.h"
#include "util/quor_proc.h"
#include "util/quor_root.h"

namespace {

struct Key {
    char bytes[6];
};
struct Data {
    char bytes[10];
};

u32 FirstByteHash(const void* key, u32 size) {
    return (u32)(unsigned char)((const char*)key)[0] % size;
}
int Compare(const void* a, const void* b, u32 n) {
    return memcmp(a, b, n);
}

Key K(const char* s) {
    Key k{};
    memcpy(k.bytes, s, strnlen(s, 6));
    return k;
}
Data D(const char* s) {
    Data d{};
    memcpy(d.bytes, s, strnlen(s, 10));
    return d;
}

class HashTest : public ::testing::Test {
  protected:
    static constexpr u32 kBuckets = 4;
    hash_entry_t* buckets[kBuckets] = {};
    hash_table_t table{};
    void SetUp() override {
        ASSERT_NE(hash_init(&table, "test", FirstByteHash, Compare, sizeof(Key), sizeof(Data),
                            kBuckets, buckets),
                  nullptr);
    }
    void TearDown() override { hash_destroy(&table); }
    int Count() {
        int n = 0;
        hash_iterate(
            &table, [](hash_table_t*, void*, void*, void* arg) { ++*(int*)arg; }, &n);
        return n;
    }
};

TEST_F(HashTest, InsertOverwriteLookupRemove) {
    Key a = K("aaaaaa"), b = K("abbbbb"), c = K("bccccc");
    Data d1 = D("one"), d2 = D("two-full10");
    EXPECT_EQ(hash_insert(&table, &a, &d1), 0);
    EXPECT_EQ(hash_insert(&table, &b, &d1), 0);
    EXPECT_EQ(hash_insert(&table, &c, &d1), 0);
    EXPECT_EQ(hash_insert(&table, &a, &d2), 1);  // existing key: overwritten in place
    EXPECT_EQ(Count(), 3);
    auto* got = (Data*)hash_lookup(&table, &a);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(memcmp(got, &d2, sizeof d2), 0);

    // Same bucket: chain order is insertion order, the overwritten entry kept its place.
    void *key = nullptr, *data = nullptr;
    hash_entry_t* e = hash_get_first(&table, FirstByteHash(&a, kBuckets), &key, &data);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(memcmp(key, &a, sizeof a), 0);
    e = hash_get_next(&table, e, &key, &data);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(memcmp(key, &b, sizeof b), 0);
    EXPECT_EQ(hash_get_next(&table, e, &key, &data), nullptr);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(data, nullptr);

    hash_remove(&table, &b);
    hash_remove(&table, &b);  // absent: nothing happens
    EXPECT_EQ(hash_lookup(&table, &b), nullptr);
    EXPECT_EQ(Count(), 2);

    key = data = (void*)1;
    EXPECT_EQ(hash_get_first(&table, kBuckets, &key, &data), nullptr);  // index == hash_size
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(data, nullptr);
}

TEST_F(HashTest, IterateMayRemoveEveryEntry) {
    for (int i = 0; i < 20; ++i) {
        Key k{};
        snprintf(k.bytes, sizeof k.bytes, "k%d", i);
        Data d = D("x");
        ASSERT_EQ(hash_insert(&table, &k, &d), 0);
    }
    hash_iterate(
        &table, [](hash_table_t* t, void* key, void*, void*) { hash_remove(t, key); }, nullptr);
    EXPECT_EQ(Count(), 0);
    for (u32 i = 0; i < kBuckets; ++i)
        EXPECT_EQ(buckets[i], nullptr);
}

TEST(HashTable, EntrySizeHoldsKeyAndAlignedData) {
    // Header, key rounded up to pointer alignment, then the data.
    u32 header = sizeof(hash_entry_t);
    u32 align = sizeof(void*);
    EXPECT_EQ(hash_entry_size_get(6, 10), (header + 6 + align - 1) / align * align + 10);
    EXPECT_GE(hash_entry_size_get(6, 10), header + 6 + 10);
}

TEST(HashTable, SharedAllocatorAndNoBlocks) {
    balloc_t shared{};
    ASSERT_NE(balloc_init(&shared, "shared", hash_entry_size_get(sizeof(Key), sizeof(Data))),
              nullptr);
    hash_entry_t* b1[2] = {};
    hash_entry_t* b2[2] = {};
    hash_table_t t1{}, t2{};
    hash_init_balloc(&t1, &shared, FirstByteHash, Compare, sizeof(Key), sizeof(Data), 2, b1);
    hash_init_balloc(&t2, &shared, FirstByteHash, Compare, sizeof(Key), sizeof(Data), 2, b2);
    Key k = K("shared");
    Data d = D("0123456789");
    EXPECT_EQ(hash_insert(&t1, &k, &d), 0);
    EXPECT_EQ(hash_insert(&t2, &k, &d), 0);
    hash_destroy(&t1);
    hash_destroy(&t2);
    // The caller's allocator survives both tables.
    void* block = balloc_malloc(&shared);
    ASSERT_NE(block, nullptr);
    balloc_free(&shared, block);
    balloc_cleanup(&shared);

    // An allocator without a cache gives no blocks: the insert fails, nothing changes.
    balloc_t none{};
    hash_entry_t* b3[2] = {};
    hash_table_t t3{};
    hash_init_balloc(&t3, &none, FirstByteHash, Compare, sizeof(Key), sizeof(Data), 2, b3);
    EXPECT_EQ(hash_insert(&t3, &k, &d), -ENOBUFS);
    EXPECT_EQ(b3[0], nullptr);
    EXPECT_EQ(b3[1], nullptr);
}

TEST(BlockAllocator, CacheNamesAreDistinctAndBounded) {
    balloc_t a{}, b{};
    ASSERT_NE(balloc_init(&a, "a-long-cache-name", 32), nullptr);
    ASSERT_NE(balloc_init(&b, "a-long-cache-name", 32), nullptr);  // same name, own cache
    std::string na = kmem_cache_name(a.cache), nb = kmem_cache_name(b.cache);
    EXPECT_NE(na, nb);
    EXPECT_EQ(na.size(), 16u);
    EXPECT_EQ(na.substr(8), "a-long-c");
    EXPECT_EQ(balloc_entry_size_get(&a), 32u);
    balloc_cleanup(&a);
    balloc_cleanup(&b);
}

TEST(BlockAllocator, NeverSleepsInBottomHalf) {
    balloc_t a{};
    ASSERT_NE(balloc_init(&a, "bh", 16), nullptr);
    int before = Quor::Khost::AtomicSleepViolations();
    Quor::Khost::EnterKernel();
    local_bh_disable();
    void* p = balloc_malloc(&a);
    local_bh_enable();
    void* q = balloc_malloc(&a);  // process context may sleep
    Quor::Khost::LeaveKernel();
    EXPECT_EQ(Quor::Khost::AtomicSleepViolations(), before);
    balloc_free(&a, p);
    balloc_free(&a, q);
    balloc_cleanup(&a);
}

// The script runner, with a temporary root for the script's path.
class ScriptRunner : public ::testing::Test {
  protected:
    std::string root;
    void SetUp() override {
        char tmpl[] = "/tmp/knmsmsg-test.XXXXXX";
        root = mkdtemp(tmpl);
        setenv("QUOR_ROOT", root.c_str(), 1);
        quor_root_reload();
        // Records its arguments, one a line, and its exact environment.
        Write("/script.sh",
              "for a in \"$@\"; do echo \"$a\"; done > \"$1.args\"\n"
              "tr '\\0' '\\n' < /proc/$$/environ > \"$1.env\"\n"
              "while [ ! -e \"$1.go\" ] && [ \"$2\" = wait ]; do sleep 0.01; done\n"
              "echo done > \"$1.done\"\n");
        Quor::Khost::StartSoftirq();
    }
    void TearDown() override {
        Quor::Khost::StopSoftirq();
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    void Write(const std::string& rel, const std::string& text) {
        std::ofstream(root + rel) << text;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool WaitFor(const std::string& path) {
        for (int i = 0; i < 500; ++i) {
            if (access(path.c_str(), F_OK) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(ScriptRunner, ArgumentsAreSeparateAndEnvironmentFixed) {
    std::string out = root + "/out";
    std::string tricky = "two words; $(touch " + root + "/injected)";
    Quor::Khost::EnterKernel();
    run_shell_script((char*)"/script.sh", (char*)out.c_str(), (char*)"nowait",
                     (char*)tricky.c_str(), nullptr);
    Quor::Khost::LeaveKernel();
    // Process context: the call returned after the script ended.
    EXPECT_EQ(Read(out + ".done"), "done\n");
    EXPECT_EQ(Read(out + ".args"), out + "\nnowait\n" + tricky + "\n");
    EXPECT_EQ(Read(out + ".env"), "HOME=/\nTERM=linux\nPATH=/sbin:/usr/sbin:/bin:/usr/bin\n");
    EXPECT_NE(access((root + "/injected").c_str(), F_OK), 0);
}

TEST_F(ScriptRunner, BottomHalfDoesNotWait) {
    std::string out = root + "/bh";
    static std::string s_out;
    s_out = out;
    static tasklet_struct t;
    tasklet_init(
        &t,
        [](unsigned long) {
            run_shell_script((char*)"/script.sh", (char*)s_out.c_str(), (char*)"wait", nullptr,
                             nullptr);
            std::ofstream(s_out + ".returned") << "1";
        },
        0);
    tasklet_schedule(&t);
    // The tasklet returned while the script still waits for its go file.
    ASSERT_TRUE(WaitFor(out + ".returned"));
    ASSERT_TRUE(WaitFor(out + ".args"));
    EXPECT_NE(access((out + ".done").c_str(), F_OK), 0);
    std::ofstream(out + ".go") << "";
    EXPECT_TRUE(WaitFor(out + ".done"));
}

TEST_F(ScriptRunner, NoScriptStartsNothing) {
    Quor::Khost::EnterKernel();
    run_shell_script(nullptr, (char*)"x", nullptr, nullptr, nullptr);
    Quor::Khost::LeaveKernel();
    SUCCEED();
}

}  // namespace
