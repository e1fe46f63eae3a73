#pragma once

#include "UEfekty.h"

class TEfektMatrix : public TCustomEfekt {
public:
    explicit TEfektMatrix(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
