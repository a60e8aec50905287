// The loops of a forward series: steps, number of points and the values each
// loop visits, including the ranges whose end test could never hold.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "run/loop_plan.h"
#include "run/run_engine.h"

namespace tavo {
namespace {

// The values a loop visits, run as the series runs it: body first, then the
// end test (at most `limit` values, so a faulty end test shows as a long list).
std::vector<double> visited(const BatchLoop& l, int limit = 1000) {
    std::vector<double> v;
    double p = l.start;
    int done = 0;
    do {
        v.push_back(p);
        p = l.next(p);
        ++done;
    } while (l.repeats(p, done) && static_cast<int>(v.size()) < limit);
    return v;
}

struct LoopCase {
    const char* title;
    int32_t par;
    double start, end;
    int32_t steps;
    bool log;
    std::vector<double> values;  // expected, computed by hand
    bool counted;                // whether the loop's steps enter the count of points
    bool warns;
};

class LoopValues : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopValues, VisitsTheExpectedValues) {
    const LoopCase& c = GetParam();
    Settings s;
    s.batch.batch_par1 = c.par;
    s.batch.batch_start1 = c.start;
    s.batch.batch_end1 = c.end;
    s.batch.batch_steps1 = c.steps;
    s.batch.batch_log1 = c.log;
    s.batch.batch_par2 = 0;
    s.batch.batch_par3 = 0;
    const LoopPlan plan = make_loop_plan(s);
    const std::vector<double> v = visited(plan.loop[1]);
    ASSERT_EQ(v.size(), c.values.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(v[i], c.values[i], 1e-9 * std::fabs(c.values[i]) + 1e-15) << i;
    EXPECT_EQ(plan.total_count, c.counted ? c.steps : 1);
    EXPECT_EQ(plan.warnings.size(), c.warns ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, LoopValues,
    ::testing::Values(
        LoopCase{"linear_0_to_10", 1, 0, 10, 11, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true, false},
        // 0.1 is not exact in binary; the tenth-of-a-step tolerance keeps the end.
        LoopCase{"linear_tenths", 1, 0, 1, 11, false,
                 {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, true, false},
        LoopCase{"descending_runs_its_start", 1, 5, 1, 3, false, {5}, true, false},
        LoopCase{"one_step", 1, 3, 10, 1, false, {3}, false, false},
        LoopCase{"no_parameter", 0, 0, 10, 11, false, {0}, false, false},
        LoopCase{"log_decades", 9, 0.001, 1000, 7, true, {0.001, 0.01, 0.1, 1, 10, 100, 1000}, true, false},
        LoopCase{"log_small_values_end_at_their_end", 9, 0.001, 0.01, 2, true, {0.001, 0.01}, true, false},
        LoopCase{"log_from_zero_runs_its_start", 9, 0, 10, 5, true, {0}, false, true},
        LoopCase{"log_from_below_zero_runs_its_start", 9, -1, 10, 5, true, {-1}, false, true},
        LoopCase{"log_descending_runs_its_start", 9, 10, 1, 4, true, {10}, true, false}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(LoopPlan, CountMultipliesTheStepsOfTheLoopsInUse) {
    Settings s;  // defaults: C[0] and C_X over 11 values each, loop 3 unused
    EXPECT_EQ(make_loop_plan(s).total_count, 121);
    s.batch.batch_par3 = 9;
    s.batch.batch_steps3 = 4;
    EXPECT_EQ(make_loop_plan(s).total_count, 484);
}

TEST(LoopPlan, CountOfHugeLoopsSaturatesInsteadOfOverflowing) {
    Settings s;
    s.batch.batch_par3 = 9;
    s.batch.batch_steps1 = s.batch.batch_steps2 = s.batch.batch_steps3 = 2147483647;
    EXPECT_EQ(make_loop_plan(s).total_count, int64_t{1} << 62);
}

TEST(LoopPlan, NoLoopRunsMoreValuesThanItsSteps) {
    // With linear steps the tolerance could admit one value more when the
    // accumulated sum falls just below the end; the count bounds it anyway.
    for (int steps = 2; steps <= 200; ++steps) {
        Settings s;
        s.batch.batch_start1 = 0.1;
        s.batch.batch_end1 = 0.7;
        s.batch.batch_steps1 = steps;
        EXPECT_EQ(visited(make_loop_plan(s).loop[1]).size(), static_cast<std::size_t>(steps)) << steps;
    }
}

struct PointsCase {
    const char* title;
    // Loops 1..3: parameter, start, end, steps.
    std::array<std::array<double, 4>, 3> loops;
    // Expected points: values of loops 1..3 and the outermost loop that changed.
    std::vector<std::array<double, 4>> points;
};

TEST(LoopPoints, EnumerateTheNestedLoopsInOrder) {
    const PointsCase cases[] = {
        {"no_loop_in_use_gives_one_point",
         {{{0, 0, 10, 11}, {0, 0, 10, 11}, {0, 0, 10, 11}}},
         {{0, 0, 0, 1}}},
        {"outer_and_middle",
         {{{1, 1, 3, 3}, {9, 0.1, 0.2, 2}, {0, 0, 0, 1}}},
         {{1, 0.1, 0, 1}, {1, 0.2, 0, 2}, {2, 0.1, 0, 1}, {2, 0.2, 0, 2}, {3, 0.1, 0, 1},
          {3, 0.2, 0, 2}}},
        {"inner_loop_restarts_with_each_outer_value",
         {{{1, 1, 2, 2}, {0, 5, 5, 1}, {26, 2, 6, 3}}},
         {{1, 5, 2, 1}, {1, 5, 4, 3}, {1, 5, 6, 3}, {2, 5, 2, 1}, {2, 5, 4, 3}, {2, 5, 6, 3}}},
        {"descending_inner_range_runs_its_start",
         {{{1, 1, 2, 2}, {0, 0, 0, 1}, {9, 0.5, 0.1, 3}}},
         {{1, 0, 0.5, 1}, {2, 0, 0.5, 1}}},
    };
    for (const PointsCase& c : cases) {
        SCOPED_TRACE(c.title);
        Settings s;
        s.batch.batch_log1 = s.batch.batch_log2 = s.batch.batch_log3 = false;
        int32_t* par[] = {&s.batch.batch_par1, &s.batch.batch_par2, &s.batch.batch_par3};
        double* start[] = {&s.batch.batch_start1, &s.batch.batch_start2, &s.batch.batch_start3};
        double* end[] = {&s.batch.batch_end1, &s.batch.batch_end2, &s.batch.batch_end3};
        int32_t* steps[] = {&s.batch.batch_steps1, &s.batch.batch_steps2, &s.batch.batch_steps3};
        for (int k = 0; k < 3; ++k) {
            *par[k] = static_cast<int32_t>(c.loops[k][0]);
            *start[k] = c.loops[k][1];
            *end[k] = c.loops[k][2];
            *steps[k] = static_cast<int32_t>(c.loops[k][3]);
        }
        const LoopPlan plan = make_loop_plan(s);
        LoopPoints points(plan);
        LoopPoint p;
        std::size_t n = 0;
        while (points.next(p)) {
            ASSERT_LT(n, c.points.size());
            EXPECT_EQ(p.index, static_cast<int64_t>(n + 1));
            for (int k = 1; k <= 3; ++k)
                EXPECT_NEAR(p.value[k], c.points[n][k - 1], 1e-12) << "point " << n << " loop " << k;
            EXPECT_EQ(p.first_changed, static_cast<int>(c.points[n][3])) << "point " << n;
            ++n;
        }
        EXPECT_EQ(n, c.points.size());
        EXPECT_FALSE(points.next(p));  // stays finished
    }
}

TEST(LoopPoints, EveryPointOfTheDefaultSeriesOnce) {
    Settings s;  // C[0] and C_X over 11 values each
    const LoopPlan plan = make_loop_plan(s);
    LoopPoints points(plan);
    LoopPoint p;
    int64_t n = 0;
    int outer_changes = 0;
    while (points.next(p)) {
        ++n;
        if (p.first_changed == 1) ++outer_changes;
    }
    EXPECT_EQ(n, plan.total_count);
    EXPECT_EQ(outer_changes, 11);
}

struct NameCase {
    int i, n;
    const char* name;
};

TEST(SeriesNames, ArePaddedToTheDigitsOfTheCount) {
    const NameCase cases[] = {{1, 1, "B1"},      {1, 9, "B1"},     {1, 10, "B01"},  {10, 10, "B10"},
                              {1, 130, "B001"},  {130, 130, "B130"}, {7, 1000, "B0007"}};
    for (const NameCase& c : cases) EXPECT_EQ(batch_spectrum_name(c.i, c.n), c.name) << c.i << "/" << c.n;
}

TEST(SeriesNames, ColumnSuffixHasTwoDigitsAtLeast) {
    EXPECT_EQ(column_suffix(false, 7), "");
    EXPECT_EQ(column_suffix(true, 1), "_01");
    EXPECT_EQ(column_suffix(true, 7), "_07");
    EXPECT_EQ(column_suffix(true, 9), "_09");
    EXPECT_EQ(column_suffix(true, 10), "_10");
    EXPECT_EQ(column_suffix(true, 12), "_12");
    EXPECT_EQ(column_suffix(true, 255), "_255");
}

}  // namespace
}  // namespace tavo
