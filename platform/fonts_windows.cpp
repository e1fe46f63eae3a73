#include <set>

#include <shlobj.h>
#include <windows.h>

#include "font_resolver.h"
#include "paths.h"
#include "windows_text.h"

namespace {

std::string windows_fonts_folder() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path))) out = wide_to_utf8(path);
    CoTaskMemFree(path);
    return out;
}

// The genuine faces of the Windows fonts folder first (bitmap .fon faces included: FreeType
// reads them), then the fonts shipped in fonts/ beside the program, each substitute in turn.
class WindowsResolver final : public FontResolver {
public:
    explicit WindowsResolver(FT_Library library) : system_(library), bundled_(library), added_(library) {
        system_.add_dir(windows_fonts_folder(), {".ttf", ".otf", ".ttc", ".fon"});
        bundled_.add_dir(executable_directory() + "fonts", {".ttf", ".otf", ".ttc"});
    }
    ResolvedFont resolve(std::string_view name, bool bold) override {
        return resolve_in({&system_, &added_, &bundled_}, name, bold);
    }
    int add_dir(const std::string& dir) override {
        if (!dirs_.insert(dir).second) return 0;
        return added_.add_dir(dir, {".ttf", ".otf", ".ttc"});
    }
private:
    FontFolderIndex system_, bundled_, added_;
    std::set<std::string> dirs_;
};

}  // namespace

std::unique_ptr<FontResolver> make_system_font_resolver(FT_Library library) {
    return std::make_unique<WindowsResolver>(library);
}
