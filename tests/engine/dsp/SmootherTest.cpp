#include "ParameterSmoother.h"

#include <cmath>
#include <gtest/gtest.h>

using pelmora::ParameterSmoother;

TEST (ParameterSmoother, CoefficientFollowsRate)
{
    struct Case
    {
        float rate;
        float expected;
    };
    for (auto c : { Case { 44100.0f, 0.000712f }, Case { 88200.0f, 0.000356f } })
    {
        ParameterSmoother s;
        s.prepare (c.rate);
        EXPECT_NEAR (s.coefficient, 1.0 - std::exp (-2.0 * M_PI * 5.0 / c.rate), 1e-7);
        EXPECT_NEAR (s.coefficient, c.expected, 1e-6);
    }
}
