// The settings file's text format: parse, write back and the edits.
#include <gtest/gtest.h>

#include "launcher/settings/ini.h"

namespace launcher {
namespace {

// Checks the settings text mainly through round trips: text is parsed into a document and written
// back, so whatever the parser drops, folds or merges shows in the output. A second test runs the
// other way, from a value through quoting and back, and a third edits a parsed document in place.
// Section and key names match without regard to case, while the first spelling and position are
// kept.
struct ParseCase {
    const char* what;
    std::string text;
    std::string written;  // ini_serialize of the parsed document
};

TEST(Ini, ParsesAndWritesBack) {
    // An unclosed header leaves the current section as it was: after [a] the entry k lands in a,
    // and with no section yet it is dropped. A lone CR does not end a line, so in that case all
    // the text after the first closing bracket is a tail and is ignored.
    const ParseCase cases[] = {
        {"plain", "[a]\nk = v\n", "[a]\nk = v\n"},
        {"byte order mark", "\xEF\xBB\xBF[a]\nk=v", "[a]\nk = v\n"},
        {"text under 3 bytes is never a mark", "\xEF\xBB", ""},
        {"CRLF like LF", "[a]\r\nk = v\r\nl = w\r\n", "[a]\nk = v\nl = w\n"},
        {"CR alone is one line", "[a]\rk = v\r[b]\rl = w", "[a]\n"},
        {"no spaces around =", "[a]\nk=v", "[a]\nk = v\n"},
        {"entries before the first header dropped", "k = v\n[a]\nl = w", "[a]\nl = w\n"},
        {"unclosed header ignored", "[a]\n[b\nk = v", "[a]\nk = v\n"},
        {"unclosed header before any", "[b\nk = v", ""},
        {"spaces inside brackets", "[  a b  ] tail\nk = v", "[a b]\nk = v\n"},
        {"empty section name", "[]\nk = v", "[]\nk = v\n"},
        {"header in other case continues", "[Port]\nk = 1\n[x]\n[PORT]\nl = 2", "[Port]\nk = 1\nl = 2\n\n[x]\n"},
        {"repeated key: first place and form, last value", "[a]\nKey = 1\nz = 0\nKEY = 2", "[a]\nKey = 2\nz = 0\n"},
        {"doubled quotes", "[a]\nk = \"say \"\"hi\"\"\"", "[a]\nk = say \"hi\"\n"},
        {"unclosed quote to the trimmed line's end", "[a]\nk = \"  open ; end  ", "[a]\nk = \"  open ; end\"\n"},
        {"comment after the closing quote", "[a]\nk = \"x\" ; note", "[a]\nk = x\n"},
        {"semicolon after a letter kept", "[a]\nk = a;b", "[a]\nk = a;b\n"},
        {"semicolon after a space cuts", "[a]\nk = a ;b", "[a]\nk = a\n"},
        {"value starting with a semicolon is empty", "[a]\nk = ;b", "[a]\nk =\n"},
        {"nothing after =", "[a]\nk =", "[a]\nk =\n"},
        {"number sign inside a value", "[a]\nk = a # b", "[a]\nk = a # b\n"},
        {"empty key ignored", "[a]\n = v\nk", "[a]\n"},
        {"comments and blank lines gone", "; c\n# d\n[a]\n\n; e\nk = v\n", "[a]\nk = v\n"},
        {"empty text", "", ""},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(ini_serialize(ini_parse(c.text)), c.written) << c.what;
}

TEST(Ini, ValuesNeedingQuotesReadBackUnchanged) {
    // A value is quoted when plain reading would change it: blanks at either end, a leading quote
    // or semicolon, or a semicolon after a space. Quotes inside a quoted value are doubled, so a
    // value with its own quote at each end is written with three there.
    const struct {
        std::string value;
        std::string formatted;
    } cases[] = {
        {" lead", "\" lead\""},       {"trail\t", "\"trail\t\""},
        {"\"quoted\"", "\"\"\"quoted\"\"\""}, {";semi", "\";semi\""},
        {"a ;b", "\"a ;b\""},         {"a;b", "a;b"},
        {"in\"side", "in\"side"},     {"", ""},
        {"line\nbreak\rhere", "line break here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini_format_value(c.value), c.formatted) << c.value;
        IniDocument d;
        ini_set(d, "s", "k", c.value);
        // An entry is one line, so line breaks cannot survive; each is expected back as a space.
        std::string expected = c.value;
        for (char& ch : expected)
            if (ch == '\n' || ch == '\r') ch = ' ';
        // The fallback text tells a lost key from one that was stored empty.
        EXPECT_EQ(ini_get(ini_parse(ini_serialize(d)), "s", "k", "missing"), expected) << c.value;
    }
}

TEST(Ini, EditsKeepOrderAndCreateOnlyOnSet) {
    IniDocument d = ini_parse("[One]\nA = 1\nB = 2\n[two]\nc = 3\n");
    ini_remove_key(d, "missing", "a");
    ini_clear_section(d, "missing");
    EXPECT_EQ(d.sections.size(), 2u);
    EXPECT_EQ(ini_find_section(d, "missing"), nullptr);

    // Overwriting keeps the place and spelling of B; the new key d goes to the end of its section
    // and the new section to the end of the document.
    ini_set(d, "ONE", "b", "20");
    ini_set(d, "one", "d", "4");
    ini_set(d, "three", "e", "5");
    ini_remove_key(d, "one", "a");
    // Clearing drops the entries but keeps the header, so [two] still stands before [three].
    ini_clear_section(d, "TWO");
    EXPECT_EQ(ini_serialize(d), "[One]\nB = 20\nd = 4\n\n[two]\n\n[three]\ne = 5\n");
    EXPECT_EQ(ini_get(d, "one", "B", "x"), "20");
    EXPECT_EQ(ini_get(d, "one", "a", "x"), "x");
    EXPECT_EQ(ini_get(d, "nothing", "a", "y"), "y");
    ASSERT_NE(ini_find_value(d, "THREE", "E"), nullptr);
    EXPECT_EQ(*ini_find_value(d, "THREE", "E"), "5");
    EXPECT_EQ(ini_find_section_const(d, "two")->entries.size(), 0u);
}

TEST(Ini, CaseFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(string_equals_nocase("Port", "pORT"));
    EXPECT_FALSE(string_equals_nocase("port", "ports"));
    EXPECT_FALSE(string_equals_nocase("\xC3\xA9", "\xC3\x89"));  // é and É stay apart
    EXPECT_EQ(trim_view(" \t\v\f\r\nx y\n "), "x y");
}

}  // namespace
}  // namespace launcher
