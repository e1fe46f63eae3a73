#pragma once

#include "UEfekty.h"

class TEfektNapisy : public TCustomEfekt {
public:
    explicit TEfektNapisy(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
