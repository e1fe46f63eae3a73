/*
 * Translates window changes into activation events; only a loss of focus depends on the mode,
 * since a windowed show carries on without focus while a full-screen one is deactivated.
 */
#include "display.h"

DisplayEvent::Kind activity_after(WindowChange change, bool windowed) {
    switch (change) {
        case WindowChange::Minimized:
        case WindowChange::Hidden: return DisplayEvent::Deactivated;
        case WindowChange::Restored:
        case WindowChange::Shown: return DisplayEvent::Activated;
        case WindowChange::FocusLost: return windowed ? DisplayEvent::None : DisplayEvent::Deactivated;
        case WindowChange::FocusGained: return DisplayEvent::Activated;
    }
    return DisplayEvent::None;
}
