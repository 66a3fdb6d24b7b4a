// Time, delays, random bytes and the counter table of the appliance kernel.
#include <linux/delay.h>
#include <linux/quor_kcounters.h>
#include <linux/random.h>
#include <linux/time.h>
#include <linux24/khost.h>
#include <sys/random.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern "C" {

struct timezone sys_tz = {0, 0};

void do_gettimeofday(struct timeval* tv) {
    gettimeofday(tv, nullptr);
}

void udelay(unsigned long usecs) {
    std::this_thread::sleep_for(std::chrono::microseconds(usecs));
}
void mdelay(unsigned long msecs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}

void get_random_bytes(void* buf, int nbytes) {
    char* p = static_cast<char*>(buf);
    while (nbytes > 0) {
        ssize_t n = getrandom(p, (size_t)nbytes, 0);
        if (n <= 0)
            break;
        p += n;
        nbytes -= (int)n;
    }
}

kcounters_counter_t g_quor_kcounters_table[g_quor_kcounters_last] = {
#define QUOR_KCOUNTER_ROW(n) {0, #n, #n},
    QUOR_KCOUNTERS(QUOR_KCOUNTER_ROW)
#undef QUOR_KCOUNTER_ROW
};

static s32 g_kcounters_array[QUOR_KCOUNTERS_ARRAY_MAX];
kcounters_array_desc_t g_quor_kcounters_array_name = {0, QUOR_KCOUNTERS_ARRAY_MAX,
                                                      "clvif_l2fw_packets", "clvif_l2fw_packets"};
s32* g_quor_kcounters_array_ptr = g_kcounters_array;

}  // extern "C"

namespace Quor::Khost {
namespace {
std::vector<std::string> g_netdevs;
}
void SetNetdevNames(std::vector<std::string> names) {
    g_netdevs = std::move(names);
}
const std::vector<std::string>& NetdevNames() {
    return g_netdevs;
}
}  // namespace Quor::Khost
