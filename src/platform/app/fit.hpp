#pragma once
// How a window designed for one size fits a screen whose work area may be smaller.
namespace app {

struct Fit {
    int width = 0, height = 0;          // the opening size
    int min_width = 0, min_height = 0;  // the smallest the window may be made
};

// The opening and minimum sizes on a work area of work_w x work_h (either <= 0: unknown, the
// design stands). A work area smaller than the design gets a window of the work area's size,
// and its minimum shrinks with it, so the window never opens larger than the screen.
Fit fit_to_work_area(int width, int height, int min_width, int min_height, int work_w, int work_h);

// The page's zoom in a window of w x h for a page laid out for design_w x design_h: the scale
// at which the whole design fits, never above 1 and never below min_zoom.
double fit_zoom(int design_w, int design_h, int w, int h, double min_zoom);

}  // namespace app
