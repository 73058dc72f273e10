#pragma once

// The factor by which tables widen their designed column widths: the screen's logical DPI over the
// 96 DPI the widths were designed at (96 -> 1.0, 120 -> 1.25, 144 -> 1.5). A DPI that is not a
// positive number gives 1.0.
class DisplayScale
{
public:
    static double forLogicalDpi(double logicalDpi);
    // The factor of the first screen; 1.0 without a screen. Needs the GUI application object.
    static double ofPrimaryScreen();
};
