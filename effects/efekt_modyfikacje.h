#pragma once

#include "UEfekty.h"

class TEfektModyfikacje : public TCustomEfekt {
public:
    explicit TEfektModyfikacje(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
