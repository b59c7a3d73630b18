/*
 * Pure arithmetic that shrinks a window designed for one size so it fits the screen's work area,
 * and picks a page zoom at which the whole design still fits.
 */
#include "platform/app/fit.hpp"

#include <algorithm>

namespace app {

Fit fit_to_work_area(int width, int height, int min_width, int min_height, int work_w, int work_h) {
    Fit f{width, height, min_width, min_height};
    if (work_w <= 0 || work_h <= 0) return f;
    f.width = std::min(width, work_w);
    f.height = std::min(height, work_h);
    f.min_width = std::min(min_width, f.width);
    f.min_height = std::min(min_height, f.height);
    return f;
}

double fit_zoom(int design_w, int design_h, int w, int h, double min_zoom) {
    if (design_w <= 0 || design_h <= 0 || w <= 0 || h <= 0) return 1.0;
    // For a 1280x800 design in a 1024x768 window: min(1, 0.8, 0.96) gives 0.8.
    double z = std::min({1.0, double(w) / design_w, double(h) / design_h});
    return std::max(z, std::min(min_zoom, 1.0));
}

}  // namespace app
