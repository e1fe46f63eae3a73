// Font files through fontconfig: the system's fonts and substitution rules, plus Wine's
// look-alikes of the classic Windows UI fonts.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "font_finder.h"

namespace {

// Wine's free look-alikes of the classic Windows UI fonts (Tahoma, MS Sans Serif,
// Fixedsys ...). Optional: without them fontconfig's substitutes are used.
constexpr const char* kWineFontDir = "/usr/share/wine/fonts";

struct FcConfigDeleter { void operator()(FcConfig* p) const { FcConfigDestroy(p); } };
struct FcFontSetDeleter { void operator()(FcFontSet* p) const { FcFontSetDestroy(p); } };
struct FcPatternDeleter { void operator()(FcPattern* p) const { FcPatternDestroy(p); } };
using FcConfigPtr = std::unique_ptr<FcConfig, FcConfigDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

class FontconfigFinder final : public FontFinder {
public:
    FontconfigFinder() : config_(FcInitLoadConfigAndFonts()), app_fonts_(FcFontSetCreate()) { add_dir(kWineFontDir); }

    int add_dir(const std::string& dir) override {
        if (!app_fonts_ || !added_dirs_.insert(dir).second) return 0;
        std::error_code ec;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ascii_lower);
            // The .fon files repeat the same families once per code page; the sfnt builds cover Unicode.
            if ((ext == ".ttf" || ext == ".otf" || ext == ".ttc") && entry.is_regular_file(ec))
                files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end()); // a stable order makes ties between files repeatable
        int added = 0;
        for (const auto& file : files) {
            int count = 0;
            added += static_cast<int>(FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(file.c_str()),
                                                         static_cast<unsigned>(-1), nullptr, &count, app_fonts_.get()));
        }
        return added;
    }

    FontFile find(std::string_view name, bool bold) override {
        if (!config_) return {};
        FcPatternPtr pattern(FcPatternCreate());
        if (!pattern) return {};
        std::string family(name);
        if (!family.empty()) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
        FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        // The application set is matched directly, so the system rule that hides
        // bitmap-only fonts does not hide Fixedsys or MS Sans Serif.
        FcFontSet* sets[2];
        int count = 0;
        if (FcFontSet* system = FcConfigGetFonts(config_.get(), FcSetSystem)) sets[count++] = system;
        if (app_fonts_ && app_fonts_->nfont > 0) sets[count++] = app_fonts_.get();
        if (count == 0) return {};
        FcResult result = FcResultNoMatch;
        FcPatternPtr match(FcFontSetMatch(config_.get(), sets, count, pattern.get(), &result));
        if (!match) return {};
        FcChar8* file = nullptr;
        if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return {};
        FontFile out;
        out.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match.get(), FC_INDEX, 0, &out.index);
        return out;
    }

private:
    FcConfigPtr config_;
    FcFontSetPtr app_fonts_;
    std::set<std::string> added_dirs_;
};

}  // namespace

std::unique_ptr<FontFinder> make_font_finder() { return std::make_unique<FontconfigFinder>(); }
