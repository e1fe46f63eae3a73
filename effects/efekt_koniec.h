#pragma once

#include "UEfekty.h"

class TEfektKoniec : public TCustomEfekt {
public:
    explicit TEfektKoniec(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
