// Effect 6: a caption turned into a point cloud, turned, tilted and drawn in perspective.
#pragma once

#include <vector>

#include "UEfekty.h"

// One point, model units: X right, Y down, Z away from the viewer
struct TPoint3D {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

class TEfekt3D : public TCustomEfekt {
public:
    // param: caption index for CaptionText (0..5, or -1 for a random one; anything else: no points)
    explicit TEfekt3D(std::int32_t param);
    ~TEfekt3D() override;
    void Update(std::uint32_t tick) override;    // angles from the tick itself; rotate, sort far to near
    void Render(TDirectDrawSurface& surface) override; // one grey disc per point

    std::vector<TPoint3D> FPoints;          // model, two per white bitmap pixel (Z -6 then +6)
    std::vector<TPoint3D> FRotated;         // this frame's rotated copy, largest Z first
    std::int32_t FCount = 0;                // elements in each array
    std::int32_t FCenterX = 400;            // projection centre on screen
    std::int32_t FCenterY = 300;
    double FYaw = 0.0;                      // radians about the vertical axis, -tick/500
    double FPitch = 0.0;                    // radians about the horizontal axis, sin(tick/1340)/3

    static constexpr int kBitmapSize = 64;  // caption bitmap, 8 model units per pixel
};
