// Font files on Windows: no fontconfig, so the named face is looked up by family and weight
// among the faces of the Windows fonts folder (the bitmap .fon faces too: FreeType reads
// them) and of folders the show adds; failing that, the fonts/ folder beside the program gives
// the file Linux would pick (bundled_fonts.h). A Windows machine shows its genuine faces; Wine,
// whose fonts folder is empty, shows the bundled ones, as Linux does.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <shlobj.h>
#include <windows.h>

#include "bundled_fonts.h"
#include "font_finder.h"
#include "paths.h"
#include "windows_text.h"

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string fonts_folder() {
    PWSTR path = nullptr;
    std::string out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path))) out = wide_to_utf8(path);
    CoTaskMemFree(path);
    return out;
}

int face_weight(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWeightClass > 0) return os2->usWeightClass;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
}

class WindowsFinder final : public FontFinder {
public:
    WindowsFinder() {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
        index(fonts_folder(), {".ttf", ".otf", ".ttc", ".fon"});
        bundled_ = executable_directory() + "fonts/";
    }
    ~WindowsFinder() override {
        if (library_) FT_Done_FreeType(library_);
    }

    FontFile find(std::string_view name, bool bold) override {
        // Upright before italic, then the weight nearest the asked one (the lighter on a tie).
        const std::string key = lower(name);
        const int wanted = bold ? 700 : 400;
        const Face* best = nullptr;
        for (const Face& f : faces_) {
            if (f.family != key) continue;
            if (!best || std::make_tuple(f.italic, std::abs(f.weight - wanted), f.weight) <
                             std::make_tuple(best->italic, std::abs(best->weight - wanted), best->weight))
                best = &f;
        }
        if (best) return {best->file, best->index};
        if (const char* file = bundled_font_file(name, bold)) return {bundled_ + file, 0};
        return {};  // the caller falls back to "sans-serif"
    }

    int add_dir(const std::string& dir) override {
        if (!added_.insert(dir).second) return 0;
        return index(dir, {".ttf", ".otf", ".ttc"});
    }

private:
    struct Face {
        std::string family;  // lower case
        int weight;
        bool italic;
        std::string file;
        int index;
    };

    int index(const std::string& dir, const std::vector<std::string>& extensions) {
        if (!library_ || dir.empty()) return 0;
        std::error_code ec;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(utf8_to_wide(dir)), ec)) {
            const std::string extension = lower(wide_to_utf8(entry.path().extension().wstring()));
            if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end() && entry.is_regular_file(ec))
                files.push_back(wide_to_utf8(entry.path().wstring()));
        }
        std::sort(files.begin(), files.end());  // a stable order makes ties between files repeatable
        int added = 0;
        for (const std::string& file : files) {
            for (FT_Long i = 0, count = 1; i < count; ++i) {
                FT_Face face = nullptr;
                if (FT_New_Face(library_, file.c_str(), i, &face) != 0) break;
                count = face->num_faces;
                if (face->family_name) {
                    faces_.push_back({lower(face->family_name), face_weight(face),
                                      (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0, file, static_cast<int>(i)});
                    ++added;
                }
                FT_Done_Face(face);
            }
        }
        return added;
    }

    FT_Library library_ = nullptr;
    std::vector<Face> faces_;
    std::string bundled_;
    std::set<std::string> added_;
};

}  // namespace

std::unique_ptr<FontFinder> make_font_finder() { return std::make_unique<WindowsFinder>(); }
