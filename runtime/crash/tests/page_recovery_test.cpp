// The in-page fault recovery hook, each case in a child process: with the
// crash reporter never installed, installed before the hook and after it.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdlib>

#include "runtime/crash/fault_handler.h"
#include "runtime/crash/tests/crash_test_support.h"
#include "tests/guest_fixture.h"

namespace {

class PageRecovery : public CrashImageTest {};

const long PAGE = sysconf(_SC_PAGESIZE);
volatile uint8_t* empty_page;  // a page of an empty file: any read of it is an in-page fault
int mended;

// Maps an empty file read-only (in the child's own folder).
void map_empty_file() {
    char name[] = "empty-XXXXXX";
    const int fd = mkstemp(name);
    void* map = mmap(nullptr, static_cast<size_t>(PAGE), PROT_READ, MAP_SHARED, fd, 0);
    if (fd < 0 || map == MAP_FAILED) _exit(90);
    empty_page = static_cast<volatile uint8_t*>(map);
}

bool mend_with_zeros(uintptr_t address) {
    const uintptr_t page = reinterpret_cast<uintptr_t>(empty_page);
    if (address - page >= static_cast<uintptr_t>(PAGE)) return false;
    ++mended;
    return mmap(reinterpret_cast<void*>(page), static_cast<size_t>(PAGE), PROT_READ,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
}

bool mend_nothing(uintptr_t) { return false; }

enum class Reporter { NONE, BEFORE_HOOK, AFTER_HOOK };

// Sets the hook and the reporter in the order asked, then reads the page.
void fault_with(Reporter reporter, FaultRecovery recovery) {
    map_empty_file();
    if (reporter == Reporter::BEFORE_HOOK) install_crash_handler();
    fault_set_page_recovery(recovery);
    if (reporter == Reporter::AFTER_HOOK) install_crash_handler();
    const uint8_t value = empty_page[123];
    _exit(value == 0 && mended == 1 ? 40 : 41);
}

const struct {
    const char* name;
    Reporter reporter;
} ORDERS[] = {
    {"no reporter", Reporter::NONE},
    {"reporter before the hook", Reporter::BEFORE_HOOK},
    {"reporter after the hook", Reporter::AFTER_HOOK},
};

TEST_F(PageRecovery, MendedFaultRunsOnUnreported) {
    for (const auto& order : ORDERS) {
        SCOPED_TRACE(order.name);
        const Reporter reporter = order.reporter;
        const ChildResult r = run_child([reporter] { fault_with(reporter, mend_with_zeros); }, {{"TS_DUMP", "0"}}, false);
        EXPECT_EQ(r.exit_code, 40) << r.err;
        EXPECT_EQ(r.err, "");
    }
}

// A fault the hook declines takes its normal course, reported once where the
// reporter is in, and never passed from our handler back to itself.
TEST_F(PageRecovery, DeclinedFaultTakesItsNormalCourse) {
    for (const auto& order : ORDERS) {
        SCOPED_TRACE(order.name);
        const Reporter reporter = order.reporter;
        const ChildResult r = run_child([reporter] { fault_with(reporter, mend_nothing); }, {{"TS_DUMP", "0"}}, false);
        EXPECT_EQ(r.signal, SIGBUS) << r.err;
        EXPECT_EQ(count_of(r.err, "=== recomp: CRASH (in-page error) ==="), reporter == Reporter::NONE ? 0 : 1)
            << r.err;
    }
}

}  // namespace
