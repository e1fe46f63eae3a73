// How a font name and weight become a font file: one resolver per system (fontconfig on
// Linux, the Windows fonts folder on Windows), and the bundled fonts folder shared by both.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

struct ResolvedFont {
    std::string file;   // empty: nothing found
    int index = 0;      // face in a collection
    bool bold = false;  // asked for; drawn synthetically when the file's face is not bold
};

class FontResolver {
public:
    virtual ~FontResolver() = default;
    virtual ResolvedFont resolve(std::string_view name, bool bold) = 0;
    virtual int add_dir(const std::string& dir) = 0; // faces added
};

// The system's resolver (one file per system).
std::unique_ptr<FontResolver> make_system_font_resolver(FT_Library library);

// Environment variable naming a folder: when set, only the fonts in it are used, on every
// system, through the substitute table below (so that two builds draw the same glyphs).
constexpr const char* kFontDirVariable = "TOLVIK_FONT_DIR";
std::optional<std::string> bundled_fonts_only_dir();

// The families tried for a name, in order: the name itself, then its free look-alikes
// (the faces fontconfig's metric aliases give on Linux), then the generic sans faces.
std::vector<std::string_view> font_substitutes(std::string_view name);

// The faces of font files in folders, by family and weight, as FreeType reads them.
class FontFolderIndex {
public:
    explicit FontFolderIndex(FT_Library library) : library_(library) {}
    // Adds the folder's files with these extensions (lower case, with the dot); returns faces added.
    int add_dir(const std::string& dir, const std::vector<std::string>& extensions);
    // The face of a family (case-insensitive) in the weight asked, else in the other weight.
    std::optional<ResolvedFont> find(std::string_view family, bool bold) const;
private:
    struct Entry {
        std::string family;  // lower case
        int weight = 400;  // 100 .. 900
        bool italic = false;
        std::string file;
        int index = 0;
    };
    FT_Library library_;
    std::vector<Entry> entries_;
};

// A resolver over the index: each substitute in turn.
ResolvedFont resolve_in(const std::vector<const FontFolderIndex*>& folders, std::string_view name, bool bold);

// Only the fonts of one folder.
std::unique_ptr<FontResolver> make_folder_font_resolver(FT_Library library, const std::string& dir);
