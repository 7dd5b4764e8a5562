#include "console/terminal/cursor_moves.h"

namespace halvm {

namespace {

// Stepping right by writing cells again pays only for a few of them; more
// cost as much as CUF.
constexpr int kMaxRewrite = 3;

int digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// ESC [ n final, the parameter left out when it is 1 (its default).
int csi_cost(int n) { return n == 1 ? 3 : 3 + digits(n); }

int cup_cost(CursorAt to) {
    if (to.col == 1) return to.row == 1 ? 3 : 3 + digits(to.row);
    return 4 + digits(to.row) + digits(to.col);
}

struct Out {
    char* p;
    void byte(char c) { *p++ = c; }
    void number(int n) {
        char d[12];
        int len = 0;
        do d[len++] = static_cast<char>('0' + n % 10);
        while ((n /= 10) > 0);
        while (len > 0) *p++ = d[--len];
    }
    void csi(int n, char final) {
        byte('\x1b');
        byte('[');
        if (n != 1) number(n);
        byte(final);
    }
    void cup(CursorAt to) {
        byte('\x1b');
        byte('[');
        if (to.row != 1 || to.col != 1) number(to.row);
        if (to.col != 1) {
            byte(';');
            number(to.col);
        }
        byte('H');
    }
};

// Columns [from, to) all show a character in the display's grey.
bool can_rewrite(const Cell* row, int from, int to) {
    if (row == nullptr) return false;
    for (int c = from; c < to; ++c)
        if (row[c - 1].colour != kGreyOnBlack) return false;
    return true;
}

enum class Across { none, bs, cub, cuf, cha, rewrite, cr, cr_cuf, cr_rewrite };

struct Plan {
    Across how = Across::none;
    int cost = 0;
    void consider(Across h, int c) {
        if (c < cost) {
            how = h;
            cost = c;
        }
    }
};

Plan across(int from, int to, const CursorRules& rules, const Cell* row) {
    if (from == to) return {};
    Plan best{Across::cha, csi_cost(to)};
    if (to < from) {
        best.consider(Across::bs, from - to);
        best.consider(Across::cub, csi_cost(from - to));
    } else {
        best.consider(Across::cuf, csi_cost(to - from));
        if (to - from <= kMaxRewrite && can_rewrite(row, from, to)) best.consider(Across::rewrite, to - from);
    }
    if (rules.plain_cr) {
        if (to == 1) {
            best.consider(Across::cr, 1);
        } else {
            best.consider(Across::cr_cuf, 1 + csi_cost(to - 1));
            if (to - 1 <= kMaxRewrite && can_rewrite(row, 1, to)) best.consider(Across::cr_rewrite, to);
        }
    }
    return best;
}

void rewrite(Out& o, const Cell* row, int from, int to) {
    for (int c = from; c < to; ++c) o.byte(row[c - 1].ch);
}

void emit_across(Out& o, const Plan& plan, int from, int to, const Cell* row) {
    switch (plan.how) {
    case Across::none: break;
    case Across::bs:
        for (int n = from - to; n > 0; --n) o.byte('\b');
        break;
    case Across::cub: o.csi(from - to, 'D'); break;
    case Across::cuf: o.csi(to - from, 'C'); break;
    case Across::cha: o.csi(to, 'G'); break;
    case Across::rewrite: rewrite(o, row, from, to); break;
    case Across::cr: o.byte('\r'); break;
    case Across::cr_cuf:
        o.byte('\r');
        o.csi(to - 1, 'C');
        break;
    case Across::cr_rewrite:
        o.byte('\r');
        rewrite(o, row, 1, to);
        break;
    }
}

}  // namespace

std::size_t cursor_move(char* out, CursorAt from, CursorAt to, const CursorRules& rules,
                        const Cell* row_shown) {
    Out o{out};
    if (!from.known()) {
        o.cup(to);
    } else if (from.row == to.row) {
        emit_across(o, across(from.col, to.col, rules, row_shown), from.col, to.col, row_shown);
    } else {
        // Another row: VPA to it by its number and then across, or CUP.
        // Never CUU, CUD or LF: a scroll region that an earlier program
        // left (kept, since DECRC gives back an origin mode that counts
        // from it) stops CUU and CUD at its margins and makes LF scroll at
        // its bottom, and newline mode (LNM) takes LF to column 1 as well.
        const Plan then = across(from.col, to.col, rules, nullptr);
        if (csi_cost(to.row) + then.cost >= cup_cost(to)) {
            o.cup(to);
        } else {
            o.csi(to.row, 'd');
            emit_across(o, then, from.col, to.col, nullptr);
        }
    }
    return static_cast<std::size_t>(o.p - out);
}

}  // namespace halvm
