#include "efekt_3d.h"

TEfekt3D::TEfekt3D(std::int32_t) {}

void TEfekt3D::Update(std::uint32_t) {}

void TEfekt3D::Render(TDirectDrawSurface&) {}
