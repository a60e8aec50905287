#include "core/channels.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavo {
namespace {

TEST(NearestChannel, ClosestFirstChannelOverAllEntries) {
    auto s = std::make_unique<State>();
    s->N_channels = 3;
    for (int k = 1; k <= max_channels; ++k) s->spec_lambda->y[k] = 0;  // unused entries at 0 nm
    s->spec_lambda->y[1] = 400;
    s->spec_lambda->y[2] = 410;
    s->spec_lambda->y[3] = 420;
    struct Case {
        double w;
        int channel;
        double dist;
    };
    const Case cases[] = {
        {400, 1, 0}, {404.9, 1, 4.9}, {405, 1, 5},  // a tie goes to the lower channel
        {405.1, 2, 4.9}, {430, 3, 10}, {1000, 3, 580},
        {150, 4, 150},  // closer to the unused entries at 0 nm than to 400 nm
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_channel(*s, c.w), c.channel) << c.w;
        EXPECT_NEAR(s->dist_min, c.dist, 1e-9) << c.w;
    }
}

}  // namespace
}  // namespace tavo
