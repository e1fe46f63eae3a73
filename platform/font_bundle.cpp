/*
 * Turns a font name and weight into a font file using only the faces found in folders. Adding a
 * folder opens its font files with FreeType and records the family, weight, slant, path and face
 * index of each named face; a lookup then reads those records and opens no file. A name is first
 * widened into an ordered list of families, and the first one that a folder holds wins.
 */
#include "font_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <tuple>

#include FT_TRUETYPE_TABLES_H

namespace {

// Folds ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
// unchanged; stored families and searched names both go through it.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct Substitutes {
    std::string_view name;                        // lower case
    std::vector<std::string_view> look_alikes;
};

// The same choices fontconfig makes on Debian with DejaVu, Liberation and Wine's fonts.
const std::vector<Substitutes>& substitute_table() {
    static const std::vector<Substitutes> table = {
        {"verdana", {"DejaVu Sans"}},
        {"tahoma", {"DejaVu Sans"}},
        {"ms sans serif", {"Microsoft Sans Serif", "DejaVu Sans"}},
        {"courier new", {"Liberation Mono", "DejaVu Sans Mono"}},
        {"courier", {"Liberation Mono", "DejaVu Sans Mono"}},
        {"times new roman", {"Liberation Serif", "DejaVu Serif"}},
        {"arial", {"Liberation Sans", "DejaVu Sans"}},
        {"fixedsys", {"DejaVu Sans Mono"}},
        {"sans-serif", {"DejaVu Sans", "Liberation Sans"}},
        {"serif", {"DejaVu Serif", "Liberation Serif"}},
        {"monospace", {"DejaVu Sans Mono", "Liberation Mono"}},
    };
    return table;
}

int face_weight(FT_Face face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Without a usable OS/2 weight (no table, FreeType's 0xFFFF mark for a missing one, or a zero
    // class) only the bold flag is left to go by.
    if (os2 && os2->version != 0xFFFF && os2->usWeightClass > 0) return os2->usWeightClass;
    return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
}

class FolderResolver final : public FontResolver {
public:
    FolderResolver(FT_Library library, const std::string& dir) : index_(library) { add_dir(dir); }
    ResolvedFont resolve(std::string_view name, bool bold) override { return resolve_in({&index_}, name, bold); }
    int add_dir(const std::string& dir) override { return index_.add_dir(dir, {".ttf", ".otf", ".ttc"}); }
private:
    FontFolderIndex index_;
};

}  // namespace

std::optional<std::string> bundled_fonts_only_dir() {
    const char* dir = std::getenv(kFontDirVariable);
    if (!dir || !*dir) return std::nullopt;
    return std::string(dir);
}

// "Arial" gives Arial, Liberation Sans, DejaVu Sans: both generic faces are already there and are
// not added twice. The first view points into the caller's name, so the list must not outlive it.
std::vector<std::string_view> font_substitutes(std::string_view name) {
    std::vector<std::string_view> out;
    if (!name.empty()) out.push_back(name);
    const std::string key = lower(name);
    for (const auto& row : substitute_table())
        if (row.name == key) out.insert(out.end(), row.look_alikes.begin(), row.look_alikes.end());
    for (std::string_view generic : {"DejaVu Sans", "Liberation Sans"})
        if (std::find(out.begin(), out.end(), generic) == out.end()) out.push_back(generic);
    return out;
}

int FontFolderIndex::add_dir(const std::string& dir, const std::vector<std::string>& extensions) {
    if (!library_) return 0;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // A folder that cannot be opened sets ec and yields an empty loop, so the result is 0 faces.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(std::u8string(dir.begin(), dir.end())), ec)) {
        const std::string ext = lower(entry.path().extension().string());
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end() && entry.is_regular_file(ec))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end()); // a stable order makes ties between files repeatable
    int added = 0;
    for (const auto& path : files) {
        const std::u8string name = path.u8string();
        const std::string file(name.begin(), name.end());
        // The real count is known only once face 0 is open: a collection of three faces raises it
        // from 1 to 3.
        for (FT_Long i = 0, count = 1; i < count; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Face(library_, file.c_str(), i, &face) != 0) break;
            count = face->num_faces;
            if (face->family_name) {
                entries_.push_back({lower(face->family_name), face_weight(face),
                                    (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0, file, static_cast<int>(i)});
                ++added;
            }
            FT_Done_Face(face);
        }
    }
    return added;
}

std::optional<ResolvedFont> FontFolderIndex::find(std::string_view family, bool bold) const {
    const std::string key = lower(family);
    // Upright before italic, then the weight nearest the asked one (the lighter on a tie).
    const int wanted = bold ? 700 : 400;
    const Entry* best = nullptr;
    for (const auto& e : entries_) {
        if (e.family != key) continue;
        // For bold, weights 600 and 800 are both 100 away, so 600 wins. The comparison is strict,
        // so among equals the face added first stays.
        if (!best || std::make_tuple(e.italic, std::abs(e.weight - wanted), e.weight) <
                         std::make_tuple(best->italic, std::abs(best->weight - wanted), best->weight))
            best = &e;
    }
    if (!best) return std::nullopt;
    // Passes on the weight asked for, not the one found, so a 400 face returned for bold can still
    // be thickened when drawn.
    return ResolvedFont{best->file, best->index, bold};
}

ResolvedFont resolve_in(const std::vector<const FontFolderIndex*>& folders, std::string_view name, bool bold) {
    // Families outside, folders inside: the exact name in the last folder beats a look-alike in
    // the first.
    for (std::string_view family : font_substitutes(name))
        for (const FontFolderIndex* folder : folders)
            if (auto found = folder->find(family, bold)) return *found;
    return {};
}

std::unique_ptr<FontResolver> make_folder_font_resolver(FT_Library library, const std::string& dir) {
    return std::make_unique<FolderResolver>(library, dir);
}
