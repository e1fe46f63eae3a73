#include "efekt_ogien.h"

TEfektOgien::TEfektOgien(std::int32_t) {}

void TEfektOgien::Update(std::uint32_t) {}

void TEfektOgien::Render(TDirectDrawSurface&) {}
