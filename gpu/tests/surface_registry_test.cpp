/*
 * Tests the registry that gives ids to ranges of guest memory holding pixels. Registering
 * validates a description and refuses overlaps, dropping a range removes what it touches, and a
 * watch on an id makes CPU accesses to its range reach a callback or, without one, the fatal path.
 * The registry is shared by the whole process, so the fixtures clear it before and after a test.
 * The last fixture adds the guest's VirtualFree, whose freed ranges reach the registry through an
 * observer.
 */
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <filesystem>

#include "gpu/surface_registry.h"
#include "runtime/kernel/tests/kernel_fixture.h"
#include "runtime/memory/guest_vm.h"
#include "tests/test_temp.h"

namespace {

// The fatal path leaves its report in the working folder: the run's own,
// made by the test itself (not the death test's child) so the run removes it.
template <typename F>
void in_folder(const std::filesystem::path& folder, F f) {
    // Called inside a death test, so only the child changes its working folder.
    std::filesystem::current_path(folder);
    f();
}

// Two bytes a pixel with no padding between rows: the default 64 x 32 has a pitch of 128 and a
// size of 4096 bytes, one page.
SurfaceDesc dib(uint32_t base, uint32_t width = 64, uint32_t height = 32, uint64_t tag = 1) {
    return {base, width * 2 * height, width, height, width * 2, 0, tag};
}

class SurfaceRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        clear_surface_registry();
        SDL_setenv_unsafe("TS_QUIET", "1", 1);  // the fatal path shows no box
    }
    void TearDown() override { clear_surface_registry(); }
};

TEST_F(SurfaceRegistry, SameDescriptionGivesTheSameIdOthersThatOverlapAreRefused) {
    const SurfaceDesc d = dib(0x1000000);
    const uint64_t id = surface_register(d);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(surface_register(d), id);
    // A range of one byte is enough to remove the whole entry. A count of 1 shows that the
    // repeated registration added no second one.
    EXPECT_EQ(surfaces_drop_range(0x1000000, 1), 1u);  // one entry only

    ASSERT_EQ(surface_register(d), id + 1);
    SurfaceDesc other_tag = d, other_pitch = d, other_format = d;
    other_tag.owner_tag = 2;
    // Two more bytes in each of 32 rows are 64 more in all, so the description stays valid and the
    // overlap alone is the reason for refusal.
    other_pitch.pitch += 2, other_pitch.size += 64;
    other_format.format = 1;
    for (const SurfaceDesc& o : {other_tag, other_pitch, other_format}) EXPECT_EQ(surface_register(o), 0u);
    // One byte of overlap at either end.
    EXPECT_EQ(surface_register(dib(d.base + d.size - 128)), 0u);
    // One row of 128 bytes that ends where d begins. A size of 129 reaches one byte into d and is
    // refused; 128 only touches it and is accepted.
    SurfaceDesc below = dib(d.base - 128, 64, 1);
    below.size = 129;
    EXPECT_EQ(surface_register(below), 0u);
    below.size = 128;
    EXPECT_NE(surface_register(below), 0u);
}

TEST_F(SurfaceRegistry, ValidatesTheDescription) {
    struct Case {
        const char* what;
        SurfaceDesc d;
        bool accepted;
    };
    // The registry is not cleared between cases, so the accepted ranges must not overlap. Several
    // refused cases use 0x1000 before an accepted one does, which works only if a refusal leaves
    // no entry. At the upper end, 0xFFFFFF00 + 256 is exactly 4 GiB, while 0xFFFFFE00 + 513 is one
    // byte more.
    const Case cases[] = {
        {"zero base", {0, 128, 64, 1, 128, 0, 1}, false},
        {"zero tag", {0x1000, 128, 64, 1, 128, 0, 0}, false},
        {"zero width", {0x1000, 128, 0, 1, 128, 0, 1}, false},
        {"zero height", {0x1000, 128, 64, 0, 128, 0, 1}, false},
        {"format 3", {0x1000, 128, 64, 1, 128, 3, 1}, false},
        {"negative format", {0x1000, 128, 64, 1, 128, -1, 1}, false},
        {"pitch below row bytes", {0x1000, 256, 64, 2, 127, 0, 1}, false},
        {"size one short", {0x1000, 255, 64, 2, 128, 0, 1}, false},
        {"one byte a pixel", {0x1000, 64, 64, 1, 64, 2, 1}, true},
        {"height 1 needs only the row", {0x2000, 128, 64, 1, 4096, 1, 1}, true},
        {"ends exactly at 4 GiB", {0xFFFFFF00u, 256, 64, 2, 128, 0, 1}, true},
        {"one byte past 4 GiB", {0xFFFFFE00u, 513, 64, 2, 128, 0, 1}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(surface_register(c.d) != 0, c.accepted) << c.what;
}

TEST_F(SurfaceRegistry, DropRangeRemovesOverlapsAndIdsAreNeverReused) {
    const uint64_t a = surface_register(dib(0x100000));
    const uint64_t b = surface_register(dib(0x110000));
    const uint64_t c = surface_register(dib(0x120000));
    // The range runs from 0x100FFF, the last byte of a, up to but not including 0x111001. It
    // covers all of b and stops short of c.
    EXPECT_EQ(surfaces_drop_range(0x100000 + 4095, 0x10002), 2u);
    EXPECT_EQ(surfaces_drop_range(0x100000, 0), 0u);
    EXPECT_EQ(surfaces_drop_range(0xFFFFFFF0u, 0x11), 0u);  // passes 4 GiB
    SurfaceDesc out{};
    EXPECT_FALSE(surface_get_desc(a, &out));
    EXPECT_FALSE(surface_get_desc(b, &out));
    ASSERT_TRUE(surface_get_desc(c, &out));
    EXPECT_EQ(out, dib(0x120000));
    // The range must lie wholly inside the surface: 4096 bytes fit exactly, 4097 do not.
    EXPECT_EQ(surface_find_range(0x120000, 4096), c);
    EXPECT_EQ(surface_find_range(0x120000, 4097), 0u);
    // The same range again gets a fresh id.
    EXPECT_GT(surface_register(dib(0x100000)), c);
    EXPECT_TRUE(surface_unregister(c));
    EXPECT_FALSE(surface_unregister(c));
}

TEST_F(SurfaceRegistry, OnlyWatchedSurfacesAreChecked) {
    const SurfaceDesc d = dib(0x200000);
    const uint64_t id = surface_register(d);
    EXPECT_TRUE(surface_check_cpu_access(0x401000, d.base, 4, true));  // registered, not watched
    EXPECT_FALSE(surface_set_watch(id, 2));
    ASSERT_TRUE(surface_set_watch(id, 1));
    // Neither an access of length 0 inside the surface nor one that starts just past its end
    // counts as touching it.
    EXPECT_TRUE(surface_check_cpu_access(0x401000, d.base + 16, 0, true));
    EXPECT_TRUE(surface_check_cpu_access(0x401000, d.base + d.size, 4, false));

    // Static because a lambda without captures, as used for the callback, cannot reach a local
    // variable.
    static SurfaceAccess seen;
    set_cpu_access_callback([](const SurfaceAccess* a, void*) { seen = *a; }, nullptr);
    // Starts two bytes below the surface, so only the last two of the four bytes overlap. With a
    // callback set, the check reports the access and returns false instead of stopping.
    EXPECT_FALSE(surface_check_cpu_access(0x401234, d.base - 2, 4, false));
    EXPECT_EQ(seen.site, 0x401234u);
    EXPECT_EQ(seen.surface_id, id);
    EXPECT_EQ(seen.is_write, 0u);
    EXPECT_EQ(seen.watch, 1u);
}

TEST_F(SurfaceRegistry, UnclassifiedAccessIsFatal) {
    const std::filesystem::path temp = test_temp_root();
    const SurfaceDesc d = dib(0x300000);
    const uint64_t id = surface_register(d);
    surface_set_watch(id, 1);
    const std::string expected = "\\[render\\] unclassified CPU write at 00401000: 00300fff \\+ 4, surface " +
                                 std::to_string(id);
    // No callback is set here. The access starts on the last byte, 0x300FFF, and the message gives
    // its full length of 4, not the one byte that overlaps.
    EXPECT_DEATH(in_folder(temp, [&] { surface_check_cpu_access(0x401000, d.base + d.size - 1, 4, true); }), expected);
}

TEST_F(SurfaceRegistry, StringOperationRanges) {
    const std::filesystem::path temp = test_temp_root();
    const uint64_t id = surface_register(dib(0x1000, 4, 1));  // [0x1000, 0x1008)
    surface_set_watch(id, 1);
    static SurfaceAccess seen;
    set_cpu_access_callback([](const SurfaceAccess* a, void*) { seen = *a; }, nullptr);
    // Backwards from 0x1008: [0xFFC, 0x1008) reaches the surface.
    seen = {};
    check_string_operation(0x402000, 0, 0x1008, 4, 4, -1, false, true);
    // The lowest of the four elements starts at 0x1008 - 3 * 4 = 0xFFC, and 4 elements of 4 bytes
    // make 16.
    EXPECT_EQ(seen.address, 0x0FFCu);
    EXPECT_EQ(seen.length, 16u);
    EXPECT_EQ(seen.is_write, 1u);
    // Reads of the source are checked as reads.
    seen = {};
    // The source range [0x1004, 0x1008) is in the surface and the destination at 0x8000 is not, so
    // the read is what gets reported.
    check_string_operation(0x402000, 0x1004, 0x8000, 2, 2, +1, true, true);
    EXPECT_EQ(seen.address, 0x1004u);
    EXPECT_EQ(seen.is_write, 0u);
    seen = {};
    // A count of 0 touches nothing, so seen keeps its zeros although both addresses are in the
    // surface.
    check_string_operation(0x402000, 0x1004, 0x1004, 0, 4, +1, true, true);
    EXPECT_EQ(seen.length, 0u);

    // The third element would start at 7 - 2 * 4 = -1.
    EXPECT_DEATH(in_folder(temp, [] { check_string_operation(0x402000, 0, 7, 3, 4, -1, false, true); }),
                 "string operation at 00402000 runs below address 0");
    // Two elements of 4 bytes from 0xFFFFFFFC end 4 bytes past 4 GiB.
    EXPECT_DEATH(in_folder(temp, [] { check_string_operation(0x402000, 0, 0xFFFFFFFCu, 2, 4, +1, false, true); }),
                 "string operation at 00402000 runs past the address space");
    EXPECT_DEATH(in_folder(temp, [] { check_string_operation(0x402000, 0, 0x1000, 1, 0, +1, false, true); }),
                 "string operation at 00402000: invalid width or count");
    EXPECT_DEATH(in_folder(temp, [] { check_string_operation(0x402000, 0, 0x1000, 0x80000000u, 2, +1, false, true); }),
                 "invalid width or count");
}

TEST_F(SurfaceRegistry, StringOperationBackwardsFromAddressEightCoversZeroToTwelve) {
    const uint64_t id = surface_register({0x4, 4, 4, 1, 4, 2, 1});  // [4, 8)
    surface_set_watch(id, 1);
    static SurfaceAccess seen;
    set_cpu_access_callback([](const SurfaceAccess* a, void*) { seen = *a; }, nullptr);
    // The elements start at 8, 4 and 0. Reaching address 0 exactly is allowed, and the length
    // includes the four bytes from 8 up.
    check_string_operation(0x402000, 0, 8, 3, 4, -1, false, true);
    EXPECT_EQ(seen.address, 0u);
    EXPECT_EQ(seen.length, 12u);
}

}  // namespace

namespace {

class SurfaceVirtualFree : public KernelTest {
  protected:
    void SetUp() override {
        KernelTest::SetUp();
        clear_surface_registry();
    }
    void TearDown() override {
        // The observer goes first, so that memory freed during the kernel's teardown is not
        // reported to the registry.
        vm_set_freed_range_observer(nullptr);
        clear_surface_registry();
        KernelTest::TearDown();
    }
};

}  // namespace

TEST_F(SurfaceVirtualFree, DropsEntriesThroughTheInstalledObserver) {
    // 0x3000 reserves and commits at once, and 4 is read-write. Below, 0x4000 decommits and 0x8000
    // releases.
    const uint32_t base = call_import("VirtualAlloc", {0, 0x40000, 0x3000, 4}).eax;
    ASSERT_NE(base, 0u);
    SurfaceDesc desc;
    const uint64_t first = surface_register(dib(base + 0x10000));
    ASSERT_NE(first, 0u);
    // Without the observer a decommit leaves the registry alone.
    vm_set_freed_range_observer(nullptr);
    ASSERT_EQ(call_import("VirtualFree", {base + 0x10000, 0x1000, 0x4000}).eax, 1u);
    EXPECT_TRUE(surface_get_desc(first, &desc));
    surface_registry_install();
    ASSERT_EQ(call_import("VirtualAlloc", {base + 0x10000, 0x1000, 0x1000, 4}).eax, base + 0x10000);
    // A decommit of part of the region drops the entry under it only.
    const uint64_t second = surface_register(dib(base + 0x30000));
    // These 16 bytes lie in the page of the first surface; the second is far above it.
    ASSERT_EQ(call_import("VirtualFree", {base + 0x10800, 0x10, 0x4000}).eax, 1u);
    EXPECT_FALSE(surface_get_desc(first, &desc));
    EXPECT_TRUE(surface_get_desc(second, &desc));
    // A release takes the whole region.
    ASSERT_EQ(call_import("VirtualFree", {base, 0, 0x8000}).eax, 1u);
    // VirtualFree was given size 0, and dropping a range of length 0 removes nothing, so the
    // observer must have been given the range really freed.
    EXPECT_FALSE(surface_get_desc(second, &desc));
}
