// DOS wildcard patterns as the Windows file systems match them, with their
// three extra wildcards: '>' (any one character but '.'), '<' (anything up
// to the last '.') and '"' (a '.' or the end of the name).
#include <SDL3/SDL.h>

#include <bitset>
#include <cstring>

#include "platform/files/file_bridges.h"

namespace {

constexpr char DOS_STAR = '<';
constexpr char DOS_QM = '>';
constexpr char DOS_DOT = '"';
constexpr size_t MATCH_LIMIT = GUEST_PATH_SIZE - 1;  // longest pattern or name that can match

using MatchRow = std::bitset<MATCH_LIMIT + 1>;

}  // namespace

void convert_dos_pattern(const char* pattern, char* out) {
    size_t n = std::strlen(pattern);
    while (n > 1 && pattern[n - 1] == '.' && pattern[n - 2] == '.') --n;
    if (n == 3 && std::strncmp(pattern, "*.*", 3) == 0) {
        std::strcpy(out, "*");
        return;
    }
    for (size_t j = 0; j < n; ++j) {
        char c = static_cast<char>(SDL_toupper(static_cast<unsigned char>(pattern[j])));
        const char before = j > 0 ? pattern[j - 1] : '\0';
        if (c == '.' && before == '*') out[j - 1] = DOS_STAR;
        if (c == '?') {
            if (before == '.') out[j - 1] = DOS_DOT;
            c = DOS_QM;
        } else if (c == '*' && before == '.') {
            out[j - 1] = DOS_DOT;
        }
        out[j] = c;
    }
    if (n > 0 && out[n - 1] == '.') {
        if (std::strpbrk(pattern, "*?"))
            out[n - 1] = DOS_DOT;
        else
            --n;
    }
    out[n] = '\0';
}

// The recursive rules of the DOS matcher, evaluated once per (pattern
// position, name position) from the ends backwards: match[i][j] says
// whether pattern[i..] matches name[j..]. Each row needs only later rows,
// so the whole table costs the product of the lengths.
bool match_dos_pattern(const char* pattern, const char* name) {
    const size_t m = std::strlen(pattern);
    const size_t n = std::strlen(name);
    if (m > MATCH_LIMIT || n > MATCH_LIMIT) return false;
    const char* last_dot = std::strrchr(name, '.');
    const size_t dot = last_dot ? static_cast<size_t>(last_dot - name) : n;

    MatchRow rows[MATCH_LIMIT + 2];
    rows[m].reset();
    rows[m][n] = true;
    for (size_t i = m; i-- > 0;) {
        const MatchRow& next = rows[i + 1];
        MatchRow& row = rows[i];
        row.reset();
        const char p = pattern[i];
        if (p == '*') {
            bool any = false;
            for (size_t j = n + 1; j-- > 0;) row[j] = any = any || next[j];
        } else if (p == DOS_STAR) {
            // From j, the last '.' of name[j..] ends the tries: the name's
            // last '.' while j has not passed it, else the end of the name.
            bool any = false;
            for (size_t j = n + 1; j-- > 0;) {
                if (j == dot && last_dot) any = false;  // positions before the dot stop at it
                any = any || next[j];
                row[j] = any;
            }
        } else if (p == DOS_QM) {
            size_t after = i;
            while (after < m && pattern[after] == DOS_QM) ++after;
            for (size_t j = 0; j <= n; ++j)
                row[j] = j < n && name[j] != '.' ? next[j + 1] : static_cast<bool>(rows[after][j]);
        } else if (p == DOS_DOT) {
            for (size_t j = 0; j <= n; ++j) row[j] = j == n ? next[j] : name[j] == '.' && next[j + 1];
        } else {
            for (size_t j = 0; j < n; ++j)
                row[j] = SDL_toupper(static_cast<unsigned char>(name[j])) == static_cast<unsigned char>(p) && next[j + 1];
        }
    }
    return rows[0][0];
}
