// The daily quota table at one million sender addresses (half IPv4, half IPv6 from distinct /64s): the
// heap it takes, the time of one count, and how often a count it gives a sender never seen is too high
// (at limit 1, so any error shows, and at the default limit of 20). For comparison, the heap an exact
// table of the same addresses would take.
#include "bench/server/quota_bench.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "bench/figures.h"
#include "server/limits.h"

namespace {

constexpr int kAddresses = 1000000;
constexpr int kProbes = 100000;
constexpr int64_t kDay = 20000;

std::string Address(int i) {
    char text[64];
    if (i % 2)
        std::snprintf(text, sizeof text, "2001:db8:%x:%x::1", (i >> 16) & 0xffff, i & 0xffff);
    else
        std::snprintf(text, sizeof text, "10.%d.%d.%d", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    return text;
}

std::size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

void PrintQuotaFigures() {
    std::size_t before = HeapInUse();
    auto* quota = new scores::DailyQuota;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kAddresses; ++i) quota->Take(Address(i), 20, kDay);
    double takeNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        kAddresses;
    std::size_t sketch = HeapInUse() - before;

    int tooHighAt1 = 0, refusedAt20 = 0;
    for (int i = 0; i < kProbes; ++i) {
        std::string fresh = "198.18." + std::to_string(i >> 8) + "." + std::to_string(i & 255);
        tooHighAt1 += !quota->Allows(fresh, 1, kDay);
        refusedAt20 += !quota->Allows(fresh, 20, kDay);
    }
    delete quota;

    before = HeapInUse();
    auto* exact = new std::unordered_map<std::string, int>;
    for (int i = 0; i < kAddresses; ++i) ++(*exact)[scores::QuotaKey(Address(i))];
    std::size_t exactBytes = HeapInUse() - before;
    delete exact;

    PrintFigure("quota_table_mib_1m_addresses", sketch / 1048576.0, "MiB");
    PrintFigure("quota_exact_table_mib_1m_addresses", exactBytes / 1048576.0, "MiB");
    PrintFigure("quota_take_ns", takeNs, "ns");
    PrintFigure("quota_fresh_sender_count_too_high_pct", 100.0 * tooHighAt1 / kProbes, "%");
    PrintFigure("quota_fresh_sender_refused_at_20_pct", 100.0 * refusedAt20 / kProbes, "%");
}
