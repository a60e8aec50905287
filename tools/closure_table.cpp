// How far simulated spectra invert back: for a fixed, seeded set of cases
// (C[0], C_X, C_Y and, in shallow water, zB drawn log-uniformly; start values
// alternately a third of and three times the truth) it writes one settings
// file per case from the program directory's TAVO4.INI - a forward series of
// one spectrum with "invert spectra" and "reset the start values" on - runs
// it as the command line does (window set-up included), reads FITPARS.TXT and
// prints, in markdown, how many cases of each kind come back within 1, 5 and
// 10 % of the truth, then the cases that do not come back within 1 %.
//
// Usage: closure_table
// (the program sits beside tavo, in the program directory with TAVO4.INI and
// data/; its settings files and results go to the folder closure/ there)

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "run/command_line.h"
#include "tools/demo_files.h"

namespace {

// ---------------------------------------------------------------------------
// The cases

struct Range {
    double low, high;
};
constexpr Range C0_range{0.3, 30};    // ug/l
constexpr Range C_X_range{0.3, 30};   // mg/l
constexpr Range C_Y_range{0.05, 2};   // 1/m
constexpr Range zB_range{0.7, 12};    // m

constexpr int deep_cases = 30;
constexpr int shallow_cases = 16;
// Fixed seeds: the table is the same on every run and every machine
// (mt19937 is fully specified; the draws below use its raw output only).
constexpr uint32_t deep_seed = 20261217;
constexpr uint32_t shallow_seed = 20261218;

// The two bottoms of the shallow cases, as areal fractions of the six bottom types.
struct Bottom {
    const char* name;
    std::array<double, 6> fA;
};
const Bottom bottoms[] = {
    {"sand", {1, 0, 0, 0, 0, 0}},
    {"seagrass", {0, 0, 1, 0, 0, 0}},
};

struct Case {
    double C0 = 0, C_X = 0, C_Y = 0, zB = 0;  // zB 0: deep water
    double start_factor = 1;                  // start value = truth x this factor
    const Bottom* bottom = nullptr;           // shallow water only
};

double log_uniform(std::mt19937& random, Range r) {
    const double u = (static_cast<double>(random()) + 0.5) / 4294967296.0;  // in (0, 1)
    return r.low * std::exp(u * std::log(r.high / r.low));
}

std::vector<Case> make_cases(int count, uint32_t seed, bool shallow) {
    std::mt19937 random(seed);
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.C0 = log_uniform(random, C0_range);
        c.C_X = log_uniform(random, C_X_range);
        c.C_Y = log_uniform(random, C_Y_range);
        if (shallow) {
            c.zB = log_uniform(random, zB_range);
            // Each bottom is met with both start factors.
            c.bottom = &bottoms[(i / 2) % 2];
        }
        c.start_factor = i % 2 == 0 ? 1.0 / 3 : 3.0;
        cases.push_back(c);
    }
    return cases;
}

// ---------------------------------------------------------------------------
// The kinds of spectra: one row of the table each

struct Row {
    const char* folder;   // below closure/
    const char* caption;  // first column of the table, without the count
    int spectrum_type;    // 2 Rrs, 3 R
    bool shallow;
    bool fluorescence;
};
const Row rows[] = {
    {"rrs_deep_fluo_off", "Rrs above water, deep, fluorescence off", 2, false, false},
    {"rrs_deep_fluo_on", "the same with fluorescence on", 2, false, true},
    {"r_deep", "R deep", 3, false, true},
    {"rrs_shallow_fluo_on", "Rrs shallow (zB 0.7-12 m, two bottoms), fluorescence on", 2, true, true},
    {"r_shallow_fluo_on", "R shallow, fluorescence on", 3, true, true},
    {"r_shallow_fluo_off", "R shallow, fluorescence off", 3, true, false},
};

// The judged parameters: their names in FITPARS.TXT, in the table's order.
constexpr std::array<const char*, 4> judged_names{"C[0]", "C_X", "C_Y", "zB"};
constexpr std::array<double, 3> limits_percent{1, 5, 10};

// ---------------------------------------------------------------------------
// The settings file of a case, edited line by line from the shipped one

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsText {
public:
    explicit SettingsText(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    // The value at the start of the one line whose description contains key.
    void set(const std::string& key, const std::string& value) {
        std::string& line = lines_[find(key)];
        // The rest of the line begins with the blanks after the old value.
        const std::size_t end = line.find(' ', line.find_first_not_of(' '));
        line = value + (end == std::string::npos ? "" : line.substr(end));
    }
    void set(const std::string& key, double value) { set(key, number(value)); }

    // Forward value, start value, fit and error-report flags of the parameter
    // whose line describes it as key (for example "zB:"); default, minimum and
    // maximum stay.
    void set_parameter(const std::string& key, double fw, double start, int fit, int sv) {
        std::string& line = lines_[find(key)];
        std::istringstream fields(line);
        std::array<std::string, 7> field;
        for (std::string& f : field) fields >> f;
        std::string description;
        std::getline(fields, description);
        field[0] = number(fw);
        field[2] = number(start);
        field[5] = std::to_string(fit);
        field[6] = std::to_string(sv);
        std::string text;
        for (std::size_t i = 0; i < field.size(); ++i) {
            const std::size_t width = i < 5 ? 10 : 3;
            text += std::string(width > field[i].size() ? width - field[i].size() : 1, ' ') + field[i];
        }
        line = text + "  " + description;
    }

    // The n lines after the one whose text contains key (lines without a
    // description of their own, such as the output directories).
    void set_lines_after(const std::string& key, int n, const std::string& text) {
        const std::size_t at = find(key);
        for (int i = 1; i <= n; ++i) lines_.at(at + static_cast<std::size_t>(i)) = text;
    }

    void write(const std::filesystem::path& file) const { demo::write_lines(file, lines_); }

private:
    static std::string number(double v) { return demo::number_text(v, 10); }

    std::size_t find(const std::string& key) const {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].find(key) == std::string::npos) continue;
            if (found) throw std::runtime_error("More than one settings line holds \"" + key + "\"");
            found = i;
        }
        if (!found) throw std::runtime_error("No settings line holds \"" + key + "\"");
        return *found;
    }

    std::vector<std::string> lines_;
};

void write_case_settings(const std::vector<std::string>& shipped, const Row& row, const Case& c,
                         const std::string& output_dir, const std::filesystem::path& file) {
    SettingsText ini(shipped);
    ini.set_lines_after("Output directories, one a line", 3, output_dir);
    ini.set("spectrum type: 0 Ed", row.spectrum_type);
    // A forward series of one spectrum, inverted from the start values of
    // the parameter table; nothing saved but the fit report.
    ini.set("fl_batch: batch mode", 1);
    ini.set("fl_b_SaveFwd:", 0);
    ini.set("fl_b_SaveInv:", 0);
    ini.set("fl_read_file:", 0);
    ini.set("fl_b_Reset:", 1);
    ini.set("fl_invert:", 1);
    ini.set("fl_fitpars_stat:", 1);
    ini.set("fl_fluo:", row.fluorescence ? 1 : 0);
    ini.set("fl_shallow:", row.shallow ? 1 : 0);
    ini.set("batch loop 1: parameter number", 1);
    ini.set("batch loop 2: parameter number", 0);
    ini.set("batch loop 3: parameter number", 0);
    ini.set("batch loop 1: first value", c.C0);
    ini.set("batch loop 1: last value", c.C0);
    ini.set("batch loop 1: number of values", 1);
    ini.set("batch_log1:", 0);
    const double f = c.start_factor;
    ini.set_parameter("C[0]: concentration", c.C0, c.C0 * f, 1, 1);
    ini.set_parameter("C_X: concentration", c.C_X, c.C_X * f, 1, 1);
    ini.set_parameter("C_Y: concentration", c.C_Y, c.C_Y * f, 1, 1);
    if (row.shallow) {
        ini.set_parameter("zB: bottom depth", c.zB, c.zB * f, 1, 1);
        for (int i = 0; i < 6; ++i) {
            const double fraction = c.bottom->fA[static_cast<std::size_t>(i)];
            ini.set_parameter("fA[" + std::to_string(i) + "]: areal fraction", fraction, fraction, 0, 0);
        }
    }
    ini.write(file);
}

// ---------------------------------------------------------------------------
// The fit report of a case

struct Outcome {
    bool ran = false;
    std::string failure;                   // message of a failed run or report
    std::array<double, 4> fitted{};        // judged parameters, table order
    std::array<double, 4> error_percent{}; // 100 (fitted / truth - 1), from the report
    int iterations = 0;
    double residual = 0;
};

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        const std::size_t a = field.find_first_not_of(' ');
        fields.push_back(a == std::string::npos ? "" : field.substr(a, field.find_last_not_of(' ') - a + 1));
    }
    return fields;
}

double to_number(const std::string& text, const std::string& what) {
    std::size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw std::runtime_error("FITPARS.TXT: " + what + " is \"" + text + "\", not a number");
    return v;
}

// The row of the one spectrum B1: after the caption "Resid" each judged
// parameter appears twice, first its fitted value, then its error in %.
void read_report(const std::filesystem::path& file, bool shallow, Outcome& out) {
    const std::vector<std::string> lines = split_lines(read_file(file));
    std::vector<std::string> caption, row;
    for (const std::string& l : lines) {
        if (l.rfind("File\t", 0) == 0) caption = split_tabs(l);
        if (l.rfind("B1\t", 0) == 0) row = split_tabs(l);
    }
    if (caption.empty() || row.empty()) throw std::runtime_error("FITPARS.TXT holds no row B1");
    const auto index_of = [&](const std::string& name) {
        const auto at = std::find(caption.begin(), caption.end(), name);
        if (at == caption.end()) throw std::runtime_error("FITPARS.TXT has no column " + name);
        const auto i = static_cast<std::size_t>(at - caption.begin());
        if (i >= row.size()) throw std::runtime_error("FITPARS.TXT: row B1 is short");
        return i;
    };
    const auto resid = caption.begin() + static_cast<std::ptrdiff_t>(index_of("Resid"));
    const auto column = [&](const std::string& name, int occurrence) {
        auto at = resid;
        for (int k = 0; k < occurrence; ++k) {
            at = std::find(at + 1, caption.end(), name);
            if (at == caption.end())
                throw std::runtime_error("FITPARS.TXT lacks column " + name + " (" +
                                         std::to_string(occurrence) + ")");
        }
        const auto i = static_cast<std::size_t>(at - caption.begin());
        if (i >= row.size()) throw std::runtime_error("FITPARS.TXT: row B1 is short");
        return row[i];
    };
    out.iterations = static_cast<int>(to_number(row[index_of("Iter")], "Iter"));
    out.residual = to_number(row[index_of("Resid")], "Resid");
    for (std::size_t j = 0; j < judged_names.size(); ++j) {
        if (j == 3 && !shallow) continue;
        out.fitted[j] = to_number(column(judged_names[j], 1), judged_names[j]);
        out.error_percent[j] = to_number(column(judged_names[j], 2), std::string("error of ") + judged_names[j]);
    }
}

// ---------------------------------------------------------------------------

std::string percent_text(double e) {
    return demo::number_text(e, 3) + " %";
}

struct RowResult {
    const Row* row;
    std::vector<Case> cases;
    std::vector<Outcome> outcomes;
};

// Runs one case of a row: its settings file, the run as the command line
// does it, and the read of its fit report; a failure is kept in the outcome.
Outcome run_case(const std::filesystem::path& program_dir, const std::vector<std::string>& shipped, const Row& row,
                 const Case& c, std::size_t i) {
    const std::filesystem::path row_dir = program_dir / "closure" / row.folder;
    const std::string name = "case" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1);
    const std::string output_dir = "closure/" + std::string(row.folder) + "/" + name;
    const std::filesystem::path settings = row_dir / (name + ".INI");
    write_case_settings(shipped, row, c, output_dir, settings);
    std::ostringstream out, err;
    Outcome o;
    const int status = tavo::run_settings_file(settings.string(), out, err);
    if (status != tavo::exit_ok) {
        o.failure = "status " + std::to_string(status) + ": " + err.str();
        return o;
    }
    try {
        read_report(program_dir / output_dir / "FITPARS.TXT", row.shallow, o);
        o.ran = true;
    } catch (const std::exception& e) {
        o.failure = e.what();
    }
    return o;
}

// Runs every case of a row in a fresh folder of its own, a dot on stderr for each.
RowResult run_row(const std::filesystem::path& program_dir, const std::vector<std::string>& shipped, const Row& row,
                  const std::vector<Case>& cases) {
    RowResult r{&row, cases, {}};
    const std::filesystem::path row_dir = program_dir / "closure" / row.folder;
    std::filesystem::remove_all(row_dir);
    std::filesystem::create_directories(row_dir);
    std::cerr << row.folder << ": " << r.cases.size() << " spectra " << std::flush;
    for (std::size_t i = 0; i < r.cases.size(); ++i) {
        r.outcomes.push_back(run_case(program_dir, shipped, row, r.cases[i], i));
        std::cerr << '.' << std::flush;
    }
    std::cerr << '\n';
    return r;
}

// The table cell of parameter j: how many cases come back within each limit.
std::string within_cell(const RowResult& r, std::size_t j) {
    std::string cell;
    for (double limit : limits_percent) {
        int within = 0;
        for (const Outcome& o : r.outcomes)
            if (o.ran && std::fabs(o.error_percent[j]) <= limit) ++within;
        cell += (cell.empty() ? "" : " / ") + std::to_string(within);
    }
    return cell;
}

void print_table(const std::vector<RowResult>& results) {
    std::cout << "| spectra | C[0] | C_X | C_Y | zB |\n|---|---|---|---|---|\n";
    for (const RowResult& r : results) {
        std::cout << "| " << r.row->caption << ", " << r.cases.size() << " |";
        for (std::size_t j = 0; j < judged_names.size(); ++j) {
            if (j == 3 && !r.row->shallow) {
                std::cout << " |";
                continue;
            }
            std::cout << ' ' << within_cell(r, j) << " |";
        }
        std::cout << '\n';
    }
}

// The cases of a row that do not come back within the first limit, worst
// first; a case that failed counts as the worst.
std::vector<std::size_t> cases_off(const RowResult& r) {
    std::vector<std::size_t> off;
    std::vector<double> worst(r.cases.size(), 0);
    for (std::size_t i = 0; i < r.cases.size(); ++i) {
        const Outcome& o = r.outcomes[i];
        for (std::size_t j = 0; j < judged_names.size(); ++j)
            worst[i] = std::max(worst[i], std::fabs(o.error_percent[j]));
        if (!o.ran) worst[i] = INFINITY;
        if (worst[i] > limits_percent[0]) off.push_back(i);
    }
    std::sort(off.begin(), off.end(), [&](std::size_t a, std::size_t b) { return worst[a] > worst[b]; });
    return off;
}

// One line of the list of cases off: the truth, the start, and what came back.
void print_case_off(const RowResult& r, std::size_t i) {
    const Case& c = r.cases[i];
    const Outcome& o = r.outcomes[i];
    std::cout << "  - case " << i + 1 << ": C[0] " << demo::number_text(c.C0, 4) << ", C_X "
              << demo::number_text(c.C_X, 4) << ", C_Y " << demo::number_text(c.C_Y, 4);
    if (r.row->shallow) std::cout << ", zB " << demo::number_text(c.zB, 4) << " (" << c.bottom->name << ")";
    std::cout << ", start x " << (c.start_factor < 1 ? "1/3" : "3");
    if (!o.ran) {
        std::cout << ": failed: " << o.failure << '\n';
        return;
    }
    std::cout << " -> ";
    for (std::size_t j = 0; j < judged_names.size(); ++j) {
        if (j == 3 && !r.row->shallow) continue;
        std::cout << (j ? ", " : "") << judged_names[j] << ' ' << demo::number_text(o.fitted[j], 4) << " ("
                  << percent_text(o.error_percent[j]) << ')';
    }
    std::cout << "; residual " << demo::number_text(o.residual, 3) << ", " << o.iterations << " iterations\n";
}

void print_cases_off(const std::vector<RowResult>& results) {
    std::cout << "\nCases off by more than " << limits_percent[0] << " % (worst first):\n";
    for (const RowResult& r : results) {
        const std::vector<std::size_t> off = cases_off(r);
        std::cout << "- " << r.row->caption << ": " << off.size() << " of " << r.cases.size() << '\n';
        for (std::size_t i : off) print_case_off(r, i);
    }
}

int run() {
    const std::filesystem::path program_dir = tavo::executable_directory();
    const std::vector<std::string> shipped = split_lines(read_file(program_dir / "TAVO4.INI"));
    const std::vector<Case> deep = make_cases(deep_cases, deep_seed, false);
    const std::vector<Case> shallow = make_cases(shallow_cases, shallow_seed, true);
    std::vector<RowResult> results;
    for (const Row& row : rows) results.push_back(run_row(program_dir, shipped, row, row.shallow ? shallow : deep));
    print_table(results);
    print_cases_off(results);
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        std::cerr << "closure_table: " << e.what() << '\n';
        return 1;
    }
}
