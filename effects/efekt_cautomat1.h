#pragma once

#include "UEfekty.h"

class TEfektCAutomat1 : public TCustomEfekt {
public:
    explicit TEfektCAutomat1(std::int32_t param);
    void Update(std::uint32_t tick) override;
    void Render(TDirectDrawSurface& surface) override;
};
