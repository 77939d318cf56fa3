// The buffer routines, the slot searches and the list builders over the
// four kinds.
#include "game/frontend/editor/tests/entries_fixture.h"

namespace {

// Checks, for the four entry kinds, the routines that fill, load and save an edit buffer, search
// the slot table and build the name lists. Most tests loop over KINDS and plant slots directly in
// the project buffer, then call the lifted routine through run() and compare guest memory byte for
// byte. Marker bytes are laid down beforehand, so that a missed write and a write too far both
// show. The tables lie back to back in the project buffer, which is why several tests look at what
// happens just past a table's last slot.
class EntryBuffers : public EditorTest {};

TEST_F(EntryBuffers, InitWritesTheDefaultsOfEachKindOverAnyBuffer) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        // The buffer starts dirty, so a byte that the routine forgets to clear stays 0xAA and
        // fails the comparison.
        fill(k.buffer, k.stride, 0xAA);
        fill(slot(k, 0), k.stride, 0x5C);
        write_u32(k.slot_ptr, 0x777);
        write_u32(k.slot_index, 9);
        const StackChecks checks;
        // EAX points at the actor table's slot 0; the checks below confirm that the slot keeps its
        // marker and only the edit buffer changes.
        run(k.init, 0x660104);
        ASSERT_EQ(checks.seen().size(), 1u);
        EXPECT_EQ(checks.seen()[0].frame, 0x20u);
        // Starts as zeros, so fields not set below, and the terminators of the names, are expected
        // to be zero.
        std::vector<uint8_t> want(k.stride, 0);
        const auto name = [&](uint32_t at) {
            for (size_t i = 0; DEFAULT_NAME[i]; ++i) want[at + i] = static_cast<uint8_t>(DEFAULT_NAME[i]);
        };
        name(0);
        want[k.in_use] = 1;
        if (k.table == 0x660104 || k.table == 0x65FD04) name(0x0C);  // actor model, zone location
        const auto minus_one = [&](uint32_t at) { for (int i = 0; i < 4; ++i) want[at + i] = 0xFF; };
        // The rule's four references start at -1 rather than 0, because 0 is a valid index.
        if (k.table == 0x661904) for (uint32_t at : {0x0Cu, 0x10u, 0x14u, 0x18u}) minus_one(at);
        if (k.table == 0x660D04) minus_one(0xE4);
        EXPECT_EQ(bytes(k.buffer, k.stride), want);
        EXPECT_EQ(bytes(slot(k, 0), 4), std::vector<uint8_t>(4, 0x5C));  // no slot written
        EXPECT_EQ(read_u32(k.slot_ptr), 0x777u);
        EXPECT_EQ(read_u32(k.slot_index), 9u);
    }
}

TEST_F(EntryBuffers, LoadThenSaveLeavesTheSlotByteForByte) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        const uint32_t s = slot(k, 3);
        // 7 is odd, so i * 7 + 3 taken modulo 256 does not repeat within 256 bytes, the largest
        // stride here. A shifted or partly skipped copy cannot match by chance.
        for (uint32_t i = 0; i < k.stride; ++i) write_u8(s + i, static_cast<uint8_t>(i * 7 + 3));
        const auto before = bytes(s, k.stride);
        fill(k.buffer, k.stride, 0xAA);
        const StackChecks checks;
        run(k.load, s);
        EXPECT_EQ(bytes(k.buffer, k.stride), before);
        run(k.save, s);
        EXPECT_EQ(bytes(s, k.stride), before);
        EXPECT_EQ(checks.seen().size(), 2u);
        for (const auto& c : checks.seen()) EXPECT_EQ(c.frame, 0x24u);
    }
}

TEST_F(EntryBuffers, SavesIntoTheLastSlotsEndAtTheirTables) {
    const Kind& rule = KINDS[1];
    const Kind& region = KINDS[3];
    // Sixteen guard bytes beyond the record catch a save that writes past its end.
    fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES + 0x10, 0x33);
    fill(rule.buffer, 64, 0x44);
    fill(region.buffer, 256, 0x55);
    // Rule slot 15, the last: 0x1E00 + 15 x 64 = 0x21C0, ending exactly at the record's end,
    // 0x2200.
    run(rule.save, CURRENT_PROJECT_BUFFER + 0x21C0);
    // Region slot 11, the last: 0x1200 + 11 x 256 = 0x1D00. One byte too many would land in the
    // first rule slot.
    run(region.save, CURRENT_PROJECT_BUFFER + 0x1D00);
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER + 0x21C0, 64), std::vector<uint8_t>(64, 0x44));
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + 0x2200), 0x33u);  // the byte after the record
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + 0x21BF), 0x33u);
    EXPECT_EQ(bytes(CURRENT_PROJECT_BUFFER + 0x1D00, 256), std::vector<uint8_t>(256, 0x55));
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + 0x1E00), 0x33u);  // the first rule slot
    EXPECT_EQ(read_u8(CURRENT_PROJECT_BUFFER + 0x1CFF), 0x33u);
}

TEST_F(EntryBuffers, FreeSlotSearches) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        // A starting value other than 0 proves that finding slot 0 really writes the index.
        write_u32(k.slot_index, 7);
        const StackChecks checks;
        EXPECT_EQ(run(k.find_free).eax, k.table);  // all free
        EXPECT_EQ(checks.seen()[0].frame, 40u);
        EXPECT_EQ(read_u32(k.slot_index), 0u);
        // Bit 0 is set along with another bit, so the slots count as used only if the search tests
        // the bit and not equality with 1.
        for (uint32_t i = 0; i < k.slots; ++i) write_u32(slot(k, i) + k.in_use, 0x101);
        write_u32(slot(k, 1) + k.in_use, 0xFFFFFFFEu);  // other bits, bit 0 clear: free
        EXPECT_EQ(run(k.find_free).eax, slot(k, 1));
        EXPECT_EQ(read_u32(k.slot_index), 1u);
        write_u32(slot(k, 1) + k.in_use, 1);
        write_u32(k.slot_index, 5);
        EXPECT_EQ(run(k.find_free).eax, 0u);  // all used: the index kept
        EXPECT_EQ(read_u32(k.slot_index), 5u);
        // Freeing just the last slot shows that the search reaches the end of the table.
        write_u32(slot(k, k.slots - 1) + k.in_use, 0);
        EXPECT_EQ(run(k.find_free).eax, slot(k, k.slots - 1));
        EXPECT_EQ(read_u32(k.slot_index), k.slots - 1);
    }
    // Twelve region slots used: the rule slots behind them are never region slots.
    fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
    // The cleared rule table follows directly, so a thirteenth region slot would look free. The
    // search has to stop by count.
    for (uint32_t i = 0; i < 12; ++i) write_u32(slot(KINDS[3], i) + 0xEC, 1);
    EXPECT_EQ(run(KINDS[3].find_free).eax, 0u);
}

TEST_F(EntryBuffers, LookupsFindTheFirstSlotBearingTheName) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        for (uint32_t i = 0; i < k.slots; ++i) put_guest_string(slot(k, i), "X" + std::to_string(i));
        // Lookup goes by name alone: the unused slot 2 must win over the used slots 5 and 6 that
        // bear the same name.
        put_guest_string(slot(k, 2), "Gate");  // free, before the used one
        use(k, 5, "Gate");
        use(k, 6, "Gate");
        scratch();
        put_guest_string(TEST_SCRATCH, "Gate");
        const StackChecks checks;
        EXPECT_EQ(run(k.find, TEST_SCRATCH).eax, slot(k, 2));
        EXPECT_EQ(checks.seen()[0].frame, 44u);
        put_guest_string(TEST_SCRATCH, "X" + std::to_string(k.slots - 1));
        EXPECT_EQ(run(k.find, TEST_SCRATCH).eax, slot(k, k.slots - 1));
        // Covers a difference in case, a shorter prefix, a longer name and an empty one. The empty
        // name misses only because each slot has been given a name above.
        for (const char* miss : {"gate", "Gat", "Gates", ""}) {
            put_guest_string(TEST_SCRATCH, miss);
            write_u32(k.slot_index, 3);
            EXPECT_EQ(run(k.find, TEST_SCRATCH).eax, 0u) << miss;
            EXPECT_EQ(read_u32(k.slot_index), 3u);
        }
        // Once a slot has an empty name, an empty search string matches it like any other.
        put_guest_string(slot(k, 4), "");  // an empty name, unused
        put_guest_string(TEST_SCRATCH, "");
        EXPECT_EQ(run(k.find, TEST_SCRATCH).eax, slot(k, 4));
    }
    // The region lookup stops at slot 11: a rule slot bearing the name is not a region.
    fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
    for (uint32_t i = 0; i < 12; ++i) put_guest_string(slot(KINDS[3], i), "R");
    // This is rule slot 0, at the address where a region slot 12 would begin.
    put_guest_string(0x661904, "Rule");
    scratch();
    put_guest_string(TEST_SCRATCH, "Rule");
    EXPECT_EQ(run(KINDS[3].find, TEST_SCRATCH).eax, 0u);
}

TEST_F(EntryBuffers, ListsHoldTheUsedSlotsInOrder) {
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        use(k, 2, "Two");
        use(k, 5, "");  // an empty name still counts
        // Same name as slot 2: the list keeps both, without merging duplicates.
        use(k, k.slots - 1, "Two");
        put_guest_string(slot(k, 3), "Free");
        // Bit 0 is clear, so this named slot must not be listed.
        write_u32(slot(k, 3) + k.in_use, 0xFFFFFF00u);  // other bits only
        if (k.table == 0x660104) {
            put_guest_string(slot(k, 2) + 0x0C, "MODEL_FIFTEEN15");  // 15 characters: the whole field
            put_guest_string(slot(k, 5) + 0x0C, "M5");
        }
        // Planted just past the three expected entries, to show that the builder neither clears
        // nor writes beyond its count.
        put_guest_string(list_entry(k, 3), "Stale");
        const StackChecks checks;
        run(k.list);
        EXPECT_EQ(checks.seen()[0].frame, 40u);
        EXPECT_EQ(checks.seen()[0].return_va, k.list + 0x0A);
        ASSERT_EQ(read_u32(k.count), 3u);
        EXPECT_EQ(guest_string(list_entry(k, 0)), "Two");
        EXPECT_EQ(guest_string(list_entry(k, 1)), "");
        EXPECT_EQ(guest_string(list_entry(k, 2)), "Two");
        EXPECT_EQ(guest_string(list_entry(k, 3)), "Stale");  // past the count: left
        if (k.table == 0x660104) {
            EXPECT_EQ(guest_string(list_entry(k, 0) + 12), "MODEL_FIFTEEN15");
            EXPECT_EQ(guest_string(list_entry(k, 1) + 12), "M5");
        }
        // Every slot in use: the count stops at the table's slots.
        for (uint32_t i = 0; i < k.slots; ++i) use(k, i, "N" + std::to_string(i));
        run(k.list);
        EXPECT_EQ(read_u32(k.count), k.slots);
        EXPECT_EQ(guest_string(list_entry(k, k.slots - 1)), "N" + std::to_string(k.slots - 1));
    }
}

TEST_F(EntryBuffers, AListBuildLeavesTheOtherLists) {
    fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
    for (const Kind& k : KINDS) {
        // A count that no build here can produce, so a list that has not been built yet is easy to
        // tell from one that has.
        write_u32(k.count, 0x99);
        for (uint32_t i = 0; i < k.slots; ++i) put_guest_string(list_entry(k, i), "OLD");
        use(k, 0, std::string("Only ") + k.name);
    }
    for (const Kind& k : KINDS) {
        SCOPED_TRACE(k.name);
        run(k.list);
        for (const Kind& other : KINDS) {
            // Both references point into KINDS, so the differences are indices. With the rule at 1
            // being built, the actor and rule lists hold one entry each while zone and region
            // still read 0x99 and OLD.
            const bool built = (&other - KINDS) <= (&k - KINDS);
            EXPECT_EQ(read_u32(other.count), built ? 1u : 0x99u) << other.name;
            EXPECT_EQ(guest_string(list_entry(other, 0)), built ? std::string("Only ") + other.name : "OLD");
            EXPECT_EQ(guest_string(list_entry(other, other.slots - 1)), "OLD") << other.name;
        }
    }
}

// A damaged slot whose name and model fields have no terminator: each list
// entry is cut to its field less one and stays apart from the next.
TEST_F(EntryBuffers, FieldsWithoutATerminatorAreCut) {
    const Kind& actor = KINDS[0];
    fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
    // 0x34 bytes of Q cover the name and the model right up to the in-use dword, leaving no zero
    // byte in either field.
    fill(slot(actor, 0), 0x34, 'Q');
    write_u32(slot(actor, 0) + 0x34, 1);
    use(actor, 1, "Next");
    put_guest_string(slot(actor, 1) + 0x0C, "Model");
    run(actor.list);
    // 11 characters and a terminator fill the 12-byte name, and 15 and a terminator the 16-byte
    // model, which together make the 28-byte list entry.
    EXPECT_EQ(guest_string(list_entry(actor, 0)), std::string(11, 'Q'));
    EXPECT_EQ(guest_string(list_entry(actor, 0) + 12), std::string(15, 'Q'));
    EXPECT_EQ(guest_string(list_entry(actor, 1)), "Next");
    EXPECT_EQ(guest_string(list_entry(actor, 1) + 12), "Model");
}

// The builders' return addresses: the name copy, then the actor's model copy.
std::vector<uint32_t> copy_returns;
// On entry ESP points at the return address, so it must be read before anything else runs. Control
// then passes to sub_0045505E instead of a plain return, so that the copy still takes place.
void record_copy() {
    copy_returns.push_back(read_u32(guest().esp));
    sub_0045505E();
}

TEST_F(EntryBuffers, BuildersPushTheirReturnAddresses) {
    const StandIn spy(crt_strcpy, record_copy);
    // One row per kind in the order of KINDS. A zero means that no second copy is expected, as
    // only the actor's list carries a model.
    const uint32_t want[4][2] = {{0x44A19C, 0x44A1B2}, {0x44ADCF, 0}, {0x44B431, 0}, {0x44BBAF, 0}};
    for (int i = 0; i < 4; ++i) {
        const Kind& k = KINDS[i];
        fill(CURRENT_PROJECT_BUFFER, PROJECT_BYTES, 0);
        use(k, 1, "A");
        // The vector is shared by the whole loop and must be emptied before each build. With a
        // single used slot, a build then leaves one address per copied field.
        copy_returns.clear();
        run(k.list);
        std::vector<uint32_t> expect{want[i][0]};
        if (want[i][1]) expect.push_back(want[i][1]);
        EXPECT_EQ(copy_returns, expect) << k.name;
    }
}

}  // namespace
