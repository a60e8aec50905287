#include "run/loop_plan.h"

#include <cmath>

#include "core/number_format.h"

namespace tavo {

double BatchLoop::next(double v) const { return log ? v * std::exp(step) : v + step; }

bool BatchLoop::repeats(double v, int32_t done) const {
    if (step == 0 || done >= steps) return false;
    // A logarithmic range that descends keeps its negative linear step as
    // exponent; its values would shrink towards 0 and never pass the end.
    // Like a descending linear loop it runs its start value only.
    if (log && step < 0) return false;
    // A logarithmic loop compares in the logarithm's own terms: the end
    // value times a tenth of the step factor. Adding the exponent itself to
    // the end value would let a loop over small values run past its end.
    if (log) return v <= end * std::exp(step / 10);
    return v <= end + step / 10;
}

namespace {

double at_least_tiny(double v) { return v > 1e-12 ? v : 1e-12; }

BatchLoop make_loop(int number, int32_t par, double start, double end, int32_t steps, bool log,
                    std::vector<std::string>& warnings) {
    BatchLoop l;
    l.par = par;
    l.start = start;
    l.end = end;
    l.steps = steps;
    l.log = log;
    l.step = steps > 1 ? (end - start) / (steps - 1) : 0;
    if (par == 0) l.step = 0;
    if (log && l.step > 0) {
        if (start <= 0) {
            // Multiplying never leaves 0 or a negative value behind.
            warnings.push_back("Batch loop " + std::to_string(number) +
                               ": a logarithmic range must start above 0 (start = " +
                               format_significant(start, 4) +
                               "); the loop runs its start value only.");
            l.step = 0;
        } else {
            l.step = std::fabs(std::log(at_least_tiny(end)) - std::log(at_least_tiny(start))) /
                     (steps - 1);
        }
    }
    return l;
}

}  // namespace

LoopPlan make_loop_plan(const Settings& s) {
    LoopPlan p;
    p.loop[1] = make_loop(1, s.batch.batch_par1, s.batch.batch_start1, s.batch.batch_end1, s.batch.batch_steps1,
                          s.batch.batch_log1, p.warnings);
    p.loop[2] = make_loop(2, s.batch.batch_par2, s.batch.batch_start2, s.batch.batch_end2, s.batch.batch_steps2,
                          s.batch.batch_log2, p.warnings);
    p.loop[3] = make_loop(3, s.batch.batch_par3, s.batch.batch_start3, s.batch.batch_end3, s.batch.batch_steps3,
                          s.batch.batch_log3, p.warnings);
    // Three loops of up to 2^31 values each could overflow even 64 bits; the
    // count saturates (such a series is ended by the user long before).
    constexpr int64_t count_limit = int64_t{1} << 62;
    for (int k = 1; k <= 3; ++k) {
        if (p.loop[k].step == 0) continue;
        const int64_t steps = p.loop[k].steps;
        p.total_count = p.total_count > count_limit / steps ? count_limit : p.total_count * steps;
    }
    return p;
}

bool LoopPoints::next(LoopPoint& p) {
    if (finished_) return false;
    const auto& loop = plan_.loop;
    // Loops first..3 start again at their start values.
    auto restart_from = [&](int first) {
        for (int k = first; k <= 3; ++k) {
            point_.value[k] = loop[k].start;
            done_[k] = 0;
        }
    };
    if (!started_) {
        started_ = true;
        restart_from(1);
        point_.first_changed = 1;
    } else {
        // The point before has been run: each loop from the innermost outwards
        // takes its next value; the first that repeats starts the loops inside it.
        int k = 3;
        for (; k >= 1; --k) {
            point_.value[k] = loop[k].next(point_.value[k]);
            ++done_[k];
            const bool more = loop[k].repeats(point_.value[k], done_[k]) &&
                              (k != 3 || point_.index <= plan_.total_count);
            if (more) break;
        }
        if (k == 0) {
            finished_ = true;
            return false;
        }
        restart_from(k + 1);
        point_.first_changed = k;
    }
    ++point_.index;
    p = point_;
    return true;
}

float used_value(const LoopPoint& point, int k) {
    // The last of 0.1 .. 1 in steps of 0.09 sums to 0.9999999999999999 and sets 1.
    return static_cast<float>(point.value[static_cast<std::size_t>(k)]);
}

}  // namespace tavo
