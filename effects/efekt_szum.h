#pragma once

#include "UEfekty.h"

class TEfektSzum : public TCustomEfekt {
public:
    explicit TEfektSzum(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
