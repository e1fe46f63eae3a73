#pragma once

#include "UEfekty.h"

class TEfekt3D : public TCustomEfekt {
public:
    explicit TEfekt3D(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
