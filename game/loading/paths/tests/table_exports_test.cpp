// The project table's two text exports over the C runtime's in-memory
// files; the fixture plants records 0 to 3 of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/editor/editor_project.h"
#include "game/loading/paths/tests/paths_fixture.h"

namespace {

using namespace project_field;

uint32_t rec(uint32_t r) { return project_table_record(r); }

class Exports : public PathsTest {
  protected:
    void SetUp() override {
        PathsTest::SetUp();
        // Zeroed records have their in-use byte clear, so a test starts with an empty table and
        // sees only what it plants. Four records are cleared, the same span that table() compares.
        std::memset(guest_ptr(rec(0)), 0, 4 * RECORD_SIZE);
        put_guest_string(0x4C5AE4, "wb");
        put_guest_string(0x4C5AF4, "MDL");
        put_guest_string(0x4C5AF8, "TEX");
        put_guest_string(0x4C5AD8, "A%d.TXT");
        put_guest_string(0x4C5AE7, "M %s\n");
        put_guest_string(0x4C5AFC, "V %s\n");
        put_guest_string(0x4C5B0A, "FIX1\n");
        put_guest_string(0x4C5B1C, "FIX2\n");
        put_guest_string(0x4C5B2E, "B%d.TXT");
        put_guest_string(0x4C5B3A, "M1 %s\n");
        put_guest_string(0x4C5B5C, "M2 %s\n");
        put_guest_string(0x4C5B7E, "I1 %s\n");
        put_guest_string(0x4C5BA2, "I2 %s\n");
        put_guest_string(0x4C5BC6, "V1 %s\n");
        put_guest_string(0x4C5BE8, "V2 %s\n");
        const uint32_t fixed[12] = {0x4C5C0A, 0x4C5C31, 0x4C5C58, 0x4C5C7F, 0x4C5CA6, 0x4C5CD0,
                                    0x4C5CFA, 0x4C5D1F, 0x4C5D44, 0x4C5D69, 0x4C5D8E, 0x4C5DB7};
        for (uint32_t i = 0; i < 12; ++i) put_guest_string(fixed[i], "F" + std::to_string(i + 1) + "\n");
    }
    void record(uint32_t r, uint32_t cache_id) {
        write_u8(rec(r) + IN_USE, 1);
        write_u32(rec(r) + CACHE_ID, cache_id);
    }
    void actor(uint32_t r, uint32_t j, const std::string& name, bool in_use = true) {
        const uint32_t e = rec(r) + ACTORS + j * ACTOR_SIZE;
        put_guest_string(e + ACTOR_MODEL_NAME, name);
        // Only bit 0 decides whether an actor counts. Bit 7 is set in both values, so code that
        // tested the whole byte for non-zero would wrongly list the unused ones.
        write_u8(e + ACTOR_IN_USE, in_use ? 0x81 : 0x80);
    }
    void rule(uint32_t r, uint32_t k, const std::string& name, bool in_use = true) {
        const uint32_t e = rec(r) + RULES + k * RULE_SIZE;
        put_guest_string(e + RULE_NAME, name);
        write_u8(e + RULE_IN_USE, in_use ? 1 : 0);
    }
    // Collects files 0 to 4 of one export. A file that was not created reads as "<missing>", so an
    // expected "" also proves that the stream was opened.
    std::vector<std::string> streams(char export_name) {
        std::vector<std::string> s;
        for (int n = 0; n < 5; ++n) s.push_back(file(std::string(1, export_name) + std::to_string(n) + ".TXT"));
        return s;
    }
    // The explicit length keeps the zero bytes, so comparing two copies covers all four records
    // byte for byte.
    std::string table() { return std::string(reinterpret_cast<const char*>(guest_ptr(rec(0))), 4 * RECORD_SIZE); }
    static std::string fixed_b() {
        std::string s;
        for (int i = 1; i <= 12; ++i) s += "F" + std::to_string(i) + "\n";
        return s;
    }
};

TEST_F(Exports, AnEmptyTableGivesTheFixedLinesAlone) {
    plain(0x447B72);
    // The fixed lines go to stream 0 alone, while the other four files are created empty.
    EXPECT_EQ(streams('A'), (std::vector<std::string>{"FIX1\nFIX2\n", "", "", "", ""}));
    plain(0x447E7C);
    EXPECT_EQ(streams('B'), (std::vector<std::string>{fixed_b(), "", "", "", ""}));
}

TEST_F(Exports, ExportAListsARecordInTheFileOfItsCacheId) {
    record(0, 3);
    actor(0, 0, "hero.mdl");
    actor(0, 1, "ghost.mdl", false);
    // Entries 2 to 4 are unused, so this one shows that the scan passes over gaps. Its tail is
    // raised to "OBJ" and it gets one line, whereas a model ending in MDL also gets a TEX line.
    actor(0, 5, "tree.Obj");
    put_guest_string(rec(0) + MAIN_MODEL, "Room.Mdl");
    put_guest_string(rec(0) + INSTALL_MOVIE, "intro.mvx");
    // This record shares stream 0 with the fixed lines and shows that they follow the records' own
    // lines.
    record(1, 0);
    actor(1, 0, "a.mdl");
    record(2, 1);
    write_u8(rec(2) + IN_USE, 0);  // not in use
    actor(2, 0, "unused.mdl");
    // The exported names have changed tails, so the export must edit a copy. Comparing the table
    // before and after shows that the stored names are untouched.
    const std::string before = table();
    plain(0x447B72);
    EXPECT_EQ(streams('A'), (std::vector<std::string>{"M a.MDL\nM a.TEX\nFIX1\nFIX2\n", "", "",
                                                      "M hero.MDL\nM hero.TEX\nM tree.OBJ\nM Room.MDL\nM Room.TEX\n"
                                                      "V intro.mvx\n",
                                                      ""}));
    EXPECT_EQ(table(), before);
}

// The mends: a cache id outside 0..4 writes no line, a name of 0 to 2
// characters is written as stored with no tail step, and one of 260 or
// more is skipped.
TEST_F(Exports, OddRecordsAndNamesStayInsideTheirStreamsAndBuffers) {
    // There is no stream for id 7, so the model planted here must appear in none of the five
    // files.
    record(0, 7);
    actor(0, 0, "x.mdl");
    record(1, 2);
    actor(1, 0, "ab");
    actor(1, 1, "");
    actor(1, 2, std::string(300, 'n'));  // over entry 3, whose in-use byte 'n' has bit 0 clear
    // The long name runs beyond its own entry. 'o' is odd, so bit 0 is set and entry 2 stays in
    // use; its absence from the output then comes from its length.
    write_u8(rec(1) + ACTORS + 2 * ACTOR_SIZE + ACTOR_IN_USE, 'o');
    // Three characters is the shortest name that gets the tail step. The tail is the whole name,
    // so the lines read "MDL" and "TEX".
    put_guest_string(rec(1) + MAIN_MODEL, "mdl");
    plain(0x447B72);
    EXPECT_EQ(streams('A'), (std::vector<std::string>{"FIX1\nFIX2\n", "", "M ab\nM \nM MDL\nM TEX\n", "", ""}));
    plain(0x447E7C);
    EXPECT_EQ(streams('B'), (std::vector<std::string>{fixed_b(), "", "M1 ab\nM1 \nM1 MDL\nM1 TEX\n", "", ""}));
}

TEST_F(Exports, ExportBWritesPairsByDisc) {
    // Id 0 writes each line for both discs, id 1 only the disc 1 form and id 3 only the disc 2
    // form.
    record(0, 0);
    actor(0, 0, "hero.mdl");
    put_guest_string(rec(0) + INSTALL_MOVIE, "intro.mvx");
    put_guest_string(rec(0) + MOVIE, "Story.mvx");
    rule(0, 0, "rule.mvx");
    // A rule in use with an empty name gives no line, unlike an actor with an empty name, which
    // still gets one.
    rule(0, 1, "");
    rule(0, 2, "off.mvx", false);
    record(1, 3);
    put_guest_string(rec(1) + MAIN_MODEL, "Cave.mdl");
    record(2, 1);
    // Index 15 with the entries before it unused shows that the rule scan reaches this far without
    // stopping at a gap.
    rule(2, 15, "last.mvx");
    const std::string before = table();
    plain(0x447E7C);
    EXPECT_EQ(streams('B'),
              (std::vector<std::string>{"M1 hero.MDL\nM2 hero.MDL\nM1 hero.TEX\nM2 hero.TEX\nI1 intro.mvx\nI2 intro.mvx\n"
                                        "V1 Story.mvx\nV2 Story.mvx\nV1 rule.mvx\nV2 rule.mvx\n" +
                                            fixed_b(),
                                        "V1 last.mvx\n", "", "M2 Cave.MDL\nM2 Cave.TEX\n", ""}));
    EXPECT_EQ(table(), before);
}

TEST_F(Exports, AStreamThatDoesNotOpenEndsTheExport) {
    use_name_set();  // nothing opens
    plain(0x447B72);
    plain(0x447E7C);
    // One open for each export shows that the first failure ends it: streams 1 to 4 are not tried.
    EXPECT_EQ(paths_record.events, (std::vector<std::string>{"open A0.TXT", "open B0.TXT"}));
}

}  // namespace
