// A window designed for 1280 x 820 on screens of every size.
#include <gtest/gtest.h>

#include "platform/app/fit.hpp"

namespace {

TEST(WindowFit, OpensNoLargerThanTheWorkArea) {
    struct Row {
        int work_w, work_h;
        app::Fit want;
    };
    const Row rows[] = {
        {1920, 1080, {1280, 820, 1280, 820}},  // room enough: the design
        {1280, 820, {1280, 820, 1280, 820}},
        {1366, 768, {1280, 768, 1280, 768}},  // a laptop: only the height is short
        {1366, 736, {1280, 736, 1280, 736}},  // the same with a panel
        {1024, 600, {1024, 600, 1024, 600}},
        {0, 0, {1280, 820, 1280, 820}},  // unknown: the design
    };
    for (const auto& r : rows) {
        auto f = app::fit_to_work_area(1280, 820, 1280, 820, r.work_w, r.work_h);
        EXPECT_EQ(f.width, r.want.width) << r.work_w << "x" << r.work_h;
        EXPECT_EQ(f.height, r.want.height) << r.work_w << "x" << r.work_h;
        EXPECT_EQ(f.min_width, r.want.min_width) << r.work_w << "x" << r.work_h;
        EXPECT_EQ(f.min_height, r.want.min_height) << r.work_w << "x" << r.work_h;
    }
}

TEST(WindowFit, ZoomFitsTheWholeDesignAndStaysLegible) {
    struct Row {
        int w, h;
        double want;
    };
    const Row rows[] = {
        {1280, 820, 1.0},
        {1920, 1080, 1.0},         // never enlarged
        {1280, 768, 768.0 / 820},  // the short side decides
        {1024, 820, 0.8},
        {800, 500, 0.75},  // not below the legible scale
        {0, 0, 1.0},
    };
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(app::fit_zoom(1280, 820, r.w, r.h, 0.75), r.want) << r.w << "x" << r.h;
}

}  // namespace
