// The activation table of the parameter frame, for every spectrum type and
// every combination of the options it depends on. The expected entries are
// written as the table states them ("!A & SH") and evaluated here, so that
// the test reads like the table and checks each entry independently.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "run/activation.h"

namespace tavo {
namespace {

// The options of an entry, in the bit order of a combination.
const char* const option_names[] = {"A",  "SH", "CL", "Y",  "FS", "RD", "FV", "FL",
                                    "ME", "MF", "IMG", "AW", "P",  "INV", "WSI", "WS"};
constexpr int option_count = 16;

// The options of combination bits as the table's abbreviations see them,
// WX derived from the mode and the two surface switches.
constexpr int option_WX = option_count;

// Index of an option name; option_WX for WX.
int option_index(const std::string& name) {
    // WX has index 16, one past the real bits, and is not in option_names, so it has to be caught
    // before the loop.
    if (name == "WX") return option_WX;
    for (int i = 0; i < option_count; ++i)
        if (name == option_names[i]) return i;
    // ADD_FAILURE marks the test as failed without stopping it; the 0 only gives the parser a
    // valid index to carry on with.
    ADD_FAILURE() << "unknown option " << name;
    return 0;
}

// One setting of the 16 switches. WX has no bit of its own: INV (bit 13) selects which surface
// switch counts, WSI (bit 14) when it is set and WS (bit 15) when it is not. With INV and WS set
// but WSI clear, WX is therefore false.
struct Combination {
    bool bit[option_count];
    bool value(int option) const {
        if (option == option_WX) return (bit[13] && bit[14]) || (!bit[13] && bit[15]);
        return bit[option];
    }
};

// Writes a combination into the program's state. The bit numbers must follow the order of
// option_names, or an entry would be evaluated with a different option from the one the program
// sees. Every switch is assigned whether set or clear, because the caller reuses one State for all
// combinations.
void apply(const Combination& c, State& s) {
    s.mode.fl_above = c.bit[0];
    s.mode.fl_shallow = c.bit[1];
    s.model_options.fl_CLisCP = c.bit[2];
    s.model_options.fl_Y_exp = c.bit[3];
    s.session.fl_fresnel_sun = c.bit[4];
    s.session.fl_calc_rho_ds = c.bit[5];
    s.mode.fl_fresnel_view = c.bit[6];
    s.model_options.fl_fluo = c.bit[7];
    s.model_options.Model_Ed = c.bit[8] ? 1 : 0;
    // MF stands for the value 0 of Model_f, so the set bit gives 0 and the clear bit gives 4.
    s.model_options.Model_f = c.bit[9] ? 0 : 4;
    s.run.flag_2D_window = c.bit[10];
    s.model_options.fl_aW = c.bit[11];
    s.run.fl_private = c.bit[12];
    s.batch.fl_invert = c.bit[13];
    s.model_options.fl_wv_Surf_inv = c.bit[14];
    s.forward.fl_wv_Surf = c.bit[15];
}

// An entry of the table, parsed once: "0", "1", names, "!", "&", "|" and
// parentheses, "&" binding tighter than "|".
class Entry {
  public:
    // Parses by recursive descent, one method for each level of precedence, and keeps the tree for
    // repeated evaluation. Text left over after a complete expression is reported: "A B" would
    // stop in front of B.
    explicit Entry(const std::string& text) : text_(text) {
        root_ = parse_or();
        skip_blanks();
        EXPECT_EQ(pos_, text_.size()) << "unparsed rest of " << text_;
    }
    bool operator()(const Combination& c) const { return eval(*root_, c); }

  private:
    // Constants and options are leaves, '!' uses only a, and '&' and '|' use both children. The
    // unique_ptr children make an Entry movable but not copyable.
    struct Node {
        char op;  // 'c' constant, 'v' option, '!', '&', '|'
        bool constant = false;
        int option = 0;
        std::unique_ptr<Node> a, b;
    };
    static bool eval(const Node& n, const Combination& c) {
        switch (n.op) {
            case 'c': return n.constant;
            case 'v': return c.value(n.option);
            case '!': return !eval(*n.a, c);
            case '&': return eval(*n.a, c) && eval(*n.b, c);
            default: return eval(*n.a, c) || eval(*n.b, c);
        }
    }
    void skip_blanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    // Consumes c only if it is the next character after blanks; otherwise the position stays at
    // that character, so the callers can try one operator after another.
    bool take(char c) {
        skip_blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::unique_ptr<Node> binary(char op, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }
    // Each operand of '|' is a whole '&' chain, which makes '&' bind tighter: "A & !FS | FL" would
    // group as (A & !FS) | FL even without parentheses.
    std::unique_ptr<Node> parse_or() {
        auto n = parse_and();
        while (take('|')) n = binary('|', std::move(n), parse_and());
        return n;
    }
    std::unique_ptr<Node> parse_and() {
        auto n = parse_not();
        while (take('&')) n = binary('&', std::move(n), parse_not());
        return n;
    }
    std::unique_ptr<Node> parse_not() {
        // Recursing into parse_not rather than parse_or limits '!' to the operand right after it,
        // so "!A & SH" means (!A) & SH.
        if (take('!')) return binary('!', parse_not(), nullptr);
        if (take('(')) {
            auto n = parse_or();
            EXPECT_TRUE(take(')')) << text_;
            return n;
        }
        skip_blanks();
        auto n = std::make_unique<Node>();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        const std::string word = text_.substr(start, pos_ - start);
        // An empty word means that an operator or parenthesis stands where an operand belongs, as
        // in "A & ".
        EXPECT_FALSE(word.empty()) << "no operand in " << text_;
        if (word == "0" || word == "1") {
            n->op = 'c';
            n->constant = word == "1";
        } else {
            n->op = 'v';
            n->option = option_index(word);
        }
        return n;
    }
    std::string text_;
    std::size_t pos_ = 0;
    std::unique_ptr<Node> root_;
};

// Parameters with the same conditions share a row. The entries are later indexed by type without a
// bounds check, so a row needs all ten of them.
struct TableRow {
    std::vector<int> numbers;
    std::vector<std::string> entries;  // types 0..9
};

// The table: parameters, then the entries of the types Ed, Lu, Rrs, R,
// R_surf, a, Kd, R_bottom, Ed (old), Test.
std::vector<TableRow> activation_table() {
    // Reading example: for type 2 the row of p_f_dd and p_f_ds says "(A & ME) | FL", so FL alone
    // activates both, while ME alone does not.
    return {
        {{1, 2, 3, 4, 5, 6}, {"!A", "1", "1", "1", "0", "1", "1", "0", "0", "1"}},
        {{p_C_X}, {"!CL & !A", "!CL", "!CL", "!CL", "0", "CL", "!CL", "0", "0", "1"}},
        {{p_C_Mie}, {"!A", "1", "1", "1", "0", "0", "1", "0", "0", "1"}},
        {{p_C_Y}, {"!A", "1", "1", "1", "0", "1", "1", "0", "0", "1"}},
        {{p_S}, {"!A & Y", "Y", "Y", "Y", "0", "Y", "Y", "0", "Y", "1"}},
        {{p_n}, {"!A", "1", "1", "1", "0", "0", "1", "0", "0", "1"}},
        {{p_T_W}, {"!A", "!IMG", "!IMG", "!IMG", "0", "AW", "1", "0", "0", "1"}},
        {{p_Q}, {"0", "1", "1", "1", "0", "0", "0", "0", "0", "1"}},
        {{p_fluo}, {"0", "FL", "FL", "FL", "0", "0", "0", "0", "0", "1"}},
        {{p_rho_L}, {"0", "A & !FV", "A & !FV", "A & !FV", "!FV", "0", "0", "0", "!A", "1"}},
        {{p_rho_dd}, {"!A & !FS", "!A & !FS", "(A & !FS) | FL", "!A & !FS", "0", "0", "0", "0", "0", "1"}},
        {{p_rho_ds}, {"!A & !RD", "!A & !RD", "(A & !RD) | FL", "!A & !RD", "0", "0", "0", "0", "0", "1"}},
        {{p_beta, p_alpha}, {"1", "1", "A | FL", "0", "1", "0", "0", "0", "0", "1"}},
        {{p_f_dd, p_f_ds}, {"ME", "ME", "(A & ME) | FL", "0", "1", "0", "0", "0", "0", "1"}},
        {{p_H_oz, p_WV}, {"1", "1", "A | FL", "0", "1", "0", "0", "0", "0", "1"}},
        {{p_f}, {"MF & !A", "MF", "MF", "MF", "0", "0", "0", "0", "0", "MF"}},
        {{p_z}, {"!A", "!A", "!A", "1", "0", "0", "0", "0", "0", "1"}},
        {{p_zB}, {"!A & SH", "SH", "SH", "SH", "0", "0", "0", "0", "0", "1"}},
        {{p_sun}, {"1", "1", "1", "1", "1", "0", "1", "0", "0", "1"}},
        {{p_view}, {"!A & FV", "!IMG", "!IMG", "!IMG", "A & FV", "0", "0", "0", "A & FV", "1"}},
        {{p_dphi}, {"0", "0", "0", "0", "0", "0", "0", "0", "0", "1"}},
        {{30, 31, 32, 33, 34, 35}, {"!A & SH", "SH", "SH", "SH", "0", "0", "0", "1", "SH", "1"}},
        {{p_C_D}, {"!A", "1", "1", "1", "0", "1", "1", "0", "0", "1"}},
        {{p_g_dd, p_g_dsr, p_g_dsa}, {"0", "A & WX", "A & WX", "0", "1", "0", "0", "0", "1", "1"}},
        {{p_delta_r}, {"0", "0", "0", "0", "0", "0", "0", "0", "1", "1"}},
        {{41, 42, 43, 44}, {"0", "0", "0", "0", "0", "0", "0", "0", "1", "1"}},
        {{p_dummy}, {"P", "P", "P", "0", "0", "0", "0", "0", "P", "1"}},
        {{p_test}, {"!A", "1", "1", "1", "0", "0", "0", "0", "1", "1"}},
        {{47, 48, 49}, {"0", "0", "0", "0", "0", "0", "0", "0", "0", "1"}},
        {{p_f_nw}, {"0", "A", "A", "A", "1", "0", "0", "0", "1", "1"}},
    };
}

// Compares activate_parameters with the table for 65536 combinations and ten types. The entries
// are parsed once up front, since each is evaluated many thousand times.
TEST(ActivationTable, EveryTypeParameterAndOptionCombination) {
    struct Parsed {
        int number;
        std::vector<Entry> entries;
    };
    std::vector<Parsed> rows;
    // One element more than there are parameters, because their numbers start at 1.
    std::vector<bool> covered(max_parameters + 1, false);
    for (const TableRow& r : activation_table())
        for (int number : r.numbers) {
            Parsed p{number, {}};
            for (const std::string& e : r.entries) p.entries.emplace_back(e);
            rows.push_back(std::move(p));
            covered[static_cast<std::size_t>(number)] = true;
        }
    // Without this check a parameter missing from the table would never be compared, and the test
    // would still pass.
    for (int number = 1; number <= max_parameters; ++number)
        ASSERT_TRUE(covered[static_cast<std::size_t>(number)]) << "no row for parameter " << number;

    auto s = std::make_unique<State>();
    int mismatches = 0;
    for (unsigned bits = 0; bits < (1u << option_count); ++bits) {
        Combination c{};
        // Bit i of the counter is option i: 0x6000 sets bits 13 and 14, INV and WSI, and so makes
        // WX true.
        for (int i = 0; i < option_count; ++i) c.bit[i] = (bits >> i) & 1u;
        apply(c, *s);
        for (int type = 0; type <= 9; ++type) {
            // The flags still hold the result of the previous type or combination here, so a flag
            // that the routine fails to clear shows up as a mismatch.
            activate_parameters(*s, type);
            for (const Parsed& row : rows) {
                const bool expected = row.entries[static_cast<std::size_t>(type)](c);
                const bool active = s->params.by_number(row.number)->active;
                // The single query agrees with the routine (checked on a sample).
                const bool asked = bits % 61 == 0 ? parameter_active(*s, type, row.number) : expected;
                // Counts every mismatch but prints only the first ten, so that a systematic error
                // does not flood the log. Outside the sample asked equals expected and cannot add
                // a mismatch. As 61 is odd, the sampled multiples still take both values of every
                // option bit.
                if ((active != expected || asked != expected) && ++mismatches <= 10)
                    ADD_FAILURE() << "type " << type << ", parameter " << row.number << ", options "
                                  << std::hex << bits << ": active " << active << ", asked " << asked;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ActivationTable, TypeOutsideTheTypesActivatesNothing) {
    auto s = std::make_unique<State>();
    // Sets every flag first, so that the check below proves they were cleared and not merely never
    // set.
    for (int number = 1; number <= max_parameters; ++number) s->params.by_number(number)->active = true;
    activate_parameters(*s, 10);
    for (int number = 1; number <= max_parameters; ++number) EXPECT_FALSE(s->params.by_number(number)->active);
    EXPECT_FALSE(parameter_active(*s, -1, 1));
    // Type 9 is valid and its entries are "1" for all parameters but p_f, so a false answer here
    // has to come from the number 51.
    EXPECT_FALSE(parameter_active(*s, 9, 51));
}

}  // namespace
}  // namespace tavo
