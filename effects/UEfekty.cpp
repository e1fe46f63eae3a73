/*
 * Switches the show from one effect to the next and supplies caption texts. SetEffect compares the
 * requested pair with the last one accepted, then builds through the installed factory or, without
 * one, through create_effect's table. The running effect and the remembered pair are globals, so
 * they have to change together.
 */
#include "UEfekty.h"

#include "efekt_3d.h"
#include "efekt_cautomat1.h"
#include "efekt_cautomat2.h"
#include "efekt_koniec.h"
#include "efekt_matrix.h"
#include "efekt_modyfikacje.h"
#include "efekt_napisy.h"
#include "efekt_ogien.h"
#include "efekt_particles.h"
#include "efekt_szum.h"
#include "random.h"

std::vector<TTimelineEntry> Timeline;
std::int32_t TimelineCount = 0;
std::unique_ptr<TCustomEfekt> CurrentEffect;
std::int32_t LastKind = 0;
std::int32_t LastParam = 0;
TDXDraw* DisplayRef = nullptr;

const char* const kCaptions[6] = {"Brakka", "Vornhal", "Qestra", "Zimo", "Halvorn", "www.example.org/tolvik"};

namespace {

template <class Effect>
std::unique_ptr<TCustomEfekt> make(std::int32_t param) {
    return std::make_unique<Effect>(param);
}

using Factory = std::unique_ptr<TCustomEfekt> (*)(std::int32_t);

// Empty by default, which selects create_effect; reset_effects_unit leaves it as it is.
EffectFactory g_factory;

// Kind k is entry k - 1.
constexpr Factory kEffects[] = {
    make<TEfektSzum>,        make<TEfektModyfikacje>, make<TEfektNapisy>,    make<TEfektMatrix>,
    make<TEfektOgien>,       make<TEfekt3D>,          make<TEfektCAutomat1>, make<TEfektCAutomat2>,
    make<TEfektParticles>,   make<TEfektKoniec>,
};

}  // namespace

std::unique_ptr<TCustomEfekt> create_effect(std::int32_t kind, std::int32_t param) {
    if (kind < 1 || kind > static_cast<std::int32_t>(std::size(kEffects))) return nullptr;
    return kEffects[kind - 1](param);
}

void SetEffect(std::int32_t kind, std::int32_t param) {
    if (kind == LastKind && param == LastParam) return;
    // Cues return before the pair is stored, so the sequence (5, 0), (99, 0), (5, 0) keeps the
    // same effect running throughout.
    if (kind == 100 || kind == 99) return;
    // Stored before construction, so a constructor that throws is not tried again while the same
    // pair is requested.
    LastKind = kind;
    LastParam = param;
    // The old effect goes first: a failing constructor leaves no effect, not the old one.
    CurrentEffect.reset();
    CurrentEffect = g_factory ? g_factory(kind, param) : create_effect(kind, param);
}

void set_effect_factory(EffectFactory factory) { g_factory = std::move(factory); }

void CaptionText(std::int32_t index, std::string& text) {
    if (index == -1) index = Random(6);
    if (index >= 0 && index <= 5) text = kCaptions[index];
}

void reset_effects_unit() {
    CurrentEffect.reset();
    Timeline.clear();
    TimelineCount = 0;
    LastKind = 0;
    LastParam = 0;
}
