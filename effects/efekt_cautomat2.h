#pragma once

#include "UEfekty.h"

class TEfektCAutomat2 : public TCustomEfekt {
public:
    explicit TEfektCAutomat2(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
