#pragma once

#include "UEfekty.h"

class TEfektParticles : public TCustomEfekt {
public:
    explicit TEfektParticles(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
