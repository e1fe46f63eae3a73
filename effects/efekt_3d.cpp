/*
 * Turns a caption into a cloud of discs that swings in space. The constructor draws the text into
 * a small bitmap and makes two model points from each white pixel. Update then rotates a fresh
 * copy of the model and sorts it by depth, and Render paints that copy in order, so nearer discs
 * cover farther ones. Render relies on Update having run, since the copy holds only zero points
 * until then.
 */
#include "efekt_3d.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "bitmap.h"

TEfekt3D::TEfekt3D(std::int32_t param) {
    FCenterX = 400;
    FCenterY = 300;

    TDIB dib;
    dib.SetSize(kBitmapSize, kBitmapSize, 32);
    TCanvas& canvas = dib.Canvas();
    canvas.Brush.SetColor(clBlack);
    canvas.FillRect(0, 0, kBitmapSize, kBitmapSize);
    canvas.Font.Color = clWhite;
    canvas.Font.Name = "Tahoma";
    canvas.Font.Bold = true;                // size stays at a new canvas's 8 points
    std::string text;
    CaptionText(param, text);
    const int h = canvas.TextHeight(text);
    const int w = canvas.TextWidth(text);
    canvas.TextOut(kBitmapSize / 2 - w / 2, kBitmapSize / 2 - h / 2, text);

    // Only fully white pixels count: smoothed edges would blur the cloud.
    constexpr std::uint32_t kWhite = 0x00FFFFFF;
    // A first pass counts so that both arrays are sized once; the second pass must use the same
    // test, or n would not end at FCount.
    FCount = 0;
    for (int y = 0; y < kBitmapSize; ++y)
        for (int x = 0; x < kBitmapSize; ++x)
            if (dib.Pixels(x, y) == kWhite) FCount += 2;

    FPoints.resize(static_cast<std::size_t>(FCount));
    FRotated.resize(static_cast<std::size_t>(FCount));
    std::size_t n = 0;
    for (int y = 0; y < kBitmapSize; ++y)
        for (int x = 0; x < kBitmapSize; ++x)
            if (dib.Pixels(x, y) == kWhite) {
                // Centres the bitmap on the origin: column 0 becomes -256, column 32 becomes 0 and
                // column 63 becomes 248.
                const double mx = 8 * x - 256, my = 8 * y - 256;
                FPoints[n] = {mx, my, -6.0};
                FPoints[n + 1] = {mx, my, 6.0};
                n += 2;
            }
}

TEfekt3D::~TEfekt3D() {
    FPoints.clear();
    FRotated.clear();
}

void TEfekt3D::Update(std::uint32_t tick) {
    // Widened to 64 bits before negating, because an unsigned tick would wrap: tick 500 gives -1
    // radian.
    FYaw = static_cast<double>(static_cast<long double>(-static_cast<std::int64_t>(tick)) / 500.0L);
    FPitch = static_cast<double>(Sin(static_cast<long double>(tick) / 1340.0L) / 3.0L);

    const long double cy = Cos(static_cast<long double>(FYaw));
    const long double sy = Sin(static_cast<long double>(FYaw));
    const long double cp = Cos(static_cast<long double>(FPitch));
    const long double sp = Sin(static_cast<long double>(FPitch));
    for (std::int32_t i = 0; i < FCount; ++i) {
        TPoint3D& p = FRotated[i];
        // Starting from the model each time keeps rounding errors from building up over frames.
        p = FPoints[i];
        // Each turn reads both inputs before it writes either output.
        const long double x0 = p.X, z0 = p.Z;
        p.X = static_cast<double>(cy * x0 - sy * z0);
        p.Z = static_cast<double>(sy * x0 + cy * z0);
        // The tilt takes the depth already turned by the yaw, so the order of the two rotations
        // matters.
        const long double y0 = p.Y, z1 = p.Z;
        p.Y = static_cast<double>(cp * y0 - sp * z1);
        p.Z = static_cast<double>(sp * y0 + cp * z1);
    }

    // Selection sort, far to near; ties keep the element met first. The picture
    // depends on which of two equal-Z discs is drawn last, so no other sort will do.
    for (std::int32_t i = 0; i + 1 < FCount; ++i) {
        std::int32_t best = i;
        double best_z = FRotated[i].Z;
        for (std::int32_t j = i + 1; j < FCount; ++j)
            if (FRotated[j].Z > best_z) {
                best = j;
                best_z = FRotated[j].Z;
            }
        std::swap(FRotated[i], FRotated[best]);
    }
}

void TEfekt3D::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.SetStyle(bsSolid);
    for (std::int32_t i = 0; i < FCount; ++i) {
        const TPoint3D& p = FRotated[i];
        const long double x = p.X, y = p.Y, z = p.Z;
        // Nearer points are brighter: z = -6 gives 131 + 85 = 216, and z = 256 gives 85.
        const int g = std::max(std::min(Round((256.0L - z) / 2.0L) + 85, 255), 0);
        const TColor grey = RGB(g, g, g);
        canvas.Pen.Color = grey;
        canvas.Brush.SetColor(grey);
        // Rotation keeps each point within about 363 units of the origin, so the divisor stays
        // positive. At z = 0 the scale is 1.25, and a point at x = 100 spans 516 to 534 on screen.
        const long double d = z + 1000.0L;
        canvas.Ellipse(Round((x - 7.0L) * 1250.0L / d) + FCenterX, Round((y - 7.0L) * 1250.0L / d) + FCenterY,
                       Round((x + 7.0L) * 1250.0L / d) + FCenterX, Round((y + 7.0L) * 1250.0L / d) + FCenterY);
    }
    surface.ReleaseCanvas();
}
