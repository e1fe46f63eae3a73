// The effects unit: the effect contract, the switcher, the captions and the state
// that the shell and the effects share.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display.h"
#include "surface.h"

// One timeline line
struct TTimelineEntry {
    std::uint32_t Time = 0;                 // show time (ms) from which the entry is in force
    std::int32_t Kind = 0;                  // 1..10 effect, 99 music cue, 100 end cue, else none
    std::int32_t Param = 0;                 // handed to the effect's constructor
};

// The abstract effect. Constructors take the timeline parameter (signed 32-bit).
class TCustomEfekt {
public:
    virtual ~TCustomEfekt() = default;
    virtual void Update(std::uint32_t tick) = 0;           // advance to tick (raw ms counter)
    virtual void Render(TDirectDrawSurface& surface) = 0;  // draw onto the back surface, already black
    // A show begun later, or a jump: placed as if it had run for elapsed_ms since its entry began,
    // before its first Update. Only an effect whose picture is a function of that time moves;
    // one whose state grows frame by frame (or follows the raw tick) stays as built.
    virtual void PlaceAt(std::uint32_t elapsed_ms) { (void)elapsed_ms; }

    std::uint32_t FLastTick = 0;            // tick elapsed time is measured from; 0 = not yet set
};

// Shared state (one each for the whole run)
extern std::vector<TTimelineEntry> Timeline;
extern std::int32_t TimelineCount;
extern std::unique_ptr<TCustomEfekt> CurrentEffect;
extern std::int32_t LastKind;
extern std::int32_t LastParam;
extern TDXDraw* DisplayRef;

// The switcher: rebuilds the effect only when (kind, param) changes; ignores 99 and 100.
// A constructor's exception propagates after CurrentEffect is cleared.
void SetEffect(std::int32_t kind, std::int32_t param);

// The caption table: index -1 picks one at random (one draw of Random(6)); 0..5 assign;
// any other index leaves text unchanged.
void CaptionText(std::int32_t index, std::string& text);
extern const char* const kCaptions[6];

// The effect of a kind (1..10), or null for any other kind.
std::unique_ptr<TCustomEfekt> create_effect(std::int32_t kind, std::int32_t param);

// How SetEffect makes effects: create_effect unless replaced (tests; an empty function restores it).
using EffectFactory = std::function<std::unique_ptr<TCustomEfekt>(std::int32_t kind, std::int32_t param)>;
void set_effect_factory(EffectFactory factory);

// Back to the start-of-run state (tests and repeated shows in one process).
void reset_effects_unit();
