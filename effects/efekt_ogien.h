#pragma once

#include "UEfekty.h"

class TEfektOgien : public TCustomEfekt {
public:
    explicit TEfektOgien(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
